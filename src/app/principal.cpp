/*
 * Hands iniciarPrograma to the platform's entry-point macro as the program's start.
 */
#include "platform/plataforma.h"

#include "app/entrada.h"

PLAT_PONTO_DE_ENTRADA(iniciarPrograma)
