#include "platform/plataforma.h"

// Large pages need a privilege a PDV's user does not hold: nothing to ask.
void platPaginasGrandes(void*, size_t) {}
