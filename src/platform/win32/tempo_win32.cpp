#include "platform/plataforma.h"

#include <windows.h>

time_t platAgora() { return time(nullptr); }

int platHoraLocal(time_t t, struct tm* saida) { return localtime_s(saida, &t) == 0 ? 0 : -1; }

time_t platMktime(struct tm* hora) { return mktime(hora); }

// Taken when the program is loaded, so that the clock counts from the start.
static const ULONGLONG inicioDoPrograma = GetTickCount64();

int64_t platRelogioMs() { return (int64_t)(GetTickCount64() - inicioDoPrograma); }

void platDormirMs(unsigned milissegundos) { Sleep(milissegundos); }
