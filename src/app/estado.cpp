/*
 * Keeps the entry's process-wide values and resets them, freeing the stored path.
 */
#include "platform/plataforma.h"

#include "app/estado.h"
#include "log/memoria.h"

int32_t modoSilente = 0;
char* pathDoPrograma = nullptr;

void esquecerEstadoDaEntrada() {
    modoSilente = 0;
    if (pathDoPrograma) free_s(pathDoPrograma);
    pathDoPrograma = nullptr;
}
