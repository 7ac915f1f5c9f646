// Heap helpers that report their own failures in the data log.
#pragma once

#include <cstddef>

void* logME(size_t tamanho);
void free_s(void* ponteiro);
char* mallocString(const char* texto);
