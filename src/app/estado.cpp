#include "platform/plataforma.h"

#include "app/estado.h"

int32_t modoSilente = 0;
char* pathDoPrograma = nullptr;
