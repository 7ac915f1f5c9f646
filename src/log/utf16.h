#pragma once

#include <cstdint>

// UTF-16 units to UTF-8; returns the byte length of the whole text (without NUL),
// writing only what fits the capacity.
int utf16ParaUtf8(char* saida, unsigned capacidade, const uint16_t* entrada, unsigned quantidade);

// The process's command line (the platform's UTF-16 texts) as a NULL-ended vector of
// UTF-8 texts that lives until the process ends; NULL when it can't be allocated.
char** argumentosDoProcessoUtf8(int* argc);
// Where each program keeps the vector its entry was given; it lives until the process
// ends.
extern char** argumentosUtf8;
