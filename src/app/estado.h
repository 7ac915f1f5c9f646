// Process-wide values of the entry, written before any check runs.
#pragma once

#include <cstdint>

extern int32_t modoSilente;
extern char* pathDoPrograma;
