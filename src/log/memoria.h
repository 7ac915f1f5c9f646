// Heap helpers that report their own failures in the data log.
#pragma once

#include <cstddef>

void* logME(size_t tamanho);
// The two lines of logME's failure, for a failed allocation that did not go through it.
void logFalhaDeAlocacao();
// Releasing a block: free_s where the run is to show a null release, platFree
// (platform/plat_chamadas.h) everywhere else. free_s logs "tentou desalocar um ponteiro
// nulo" (WARNING, "free_s", line 9) when handed NULL: it releases what the program's own
// steps release, a returned text or record, a store's entry, so that one found missing
// there is seen in the data log. A block that may well be NULL where no such warning is
// due (a scratch buffer, a guarded release, the settings' and the platform's own copies)
// goes to platFree, which is silent.
void free_s(void* ponteiro);
char* mallocString(const char* texto);
