// Process-wide values of the entry, written before any check runs.
#pragma once

#include <cstdint>

extern int32_t modoSilente;
extern char* pathDoPrograma;
// The UTF-8 command line given to mainVexDiagnose; it lives until the process ends.
extern char** argumentosUtf8;
