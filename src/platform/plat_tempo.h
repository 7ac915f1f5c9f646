// Calendar time, local time both ways, the millisecond clock and sleep.
#pragma once

#include <cstdint>
#include <ctime>

time_t platAgora();
// Local broken-down time of t; 0 on success.
int platHoraLocal(time_t t, struct tm* saida);
// The standard local-time conversion (mktime); -1 when it cannot convert.
time_t platMktime(struct tm* hora);
// Milliseconds since the program started.
int64_t platRelogioMs();
void platDormirMs(unsigned milissegundos);
