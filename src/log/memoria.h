// Heap helpers that report their own failures in the data log.
#pragma once

#include <cstddef>

void* logME(size_t tamanho);
// The two lines of logME's failure, for a failed allocation that did not go through it.
void logFalhaDeAlocacao();
void free_s(void* ponteiro);
char* mallocString(const char* texto);
