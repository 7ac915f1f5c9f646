// The client's settings key in the registry, and the TLS id cache.
#pragma once

#include "platform/plat_registro.h"

// The client's key opened for queries, or NULL; the caller closes it.
PlatChaveRegistro validarChaveDeRegistro();
// The value's data as a new narrow text, or NULL on any failure.
char* getChaveDeRegistro(const char* nome);

// The registry value "id", read on first use and kept until the process ends.
extern char* idTls;
// idTls, reading it when it is still NULL (a failed read is tried again next time).
char* obterIdTls();
// Releases the kept id, so that the next use reads the registry again.
void esquecerIdTls();
// The id as a decimal integer, in the manner of atoi; 0 for NULL.
int idTlsComoInteiro(const char* id);
