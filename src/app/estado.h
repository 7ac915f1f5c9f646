// Process-wide values of the entry, written before any check runs. Only the entry
// reads modoSilente: it picks the run, and the silent one sets the results' reporter.
#pragma once

#include <cstdint>

extern int32_t modoSilente;
extern char* pathDoPrograma;

// Back to before the command line was read: interactive, no program path kept.
void esquecerEstadoDaEntrada();
