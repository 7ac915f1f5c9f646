#include "platform/plataforma.h"

// Large pages need a privilege a PDV's user does not hold: nothing to ask.
char* platPaginasGrandes(void* bloco, size_t) { return (char*)bloco; }
