// Calendar time, local time both ways, the millisecond clock and sleep.
#pragma once

#include <cstdint>
#include <ctime>

time_t platAgora();
// Local time is the system's: its time zone and that zone's rules for the year (on
// Windows never a TZ variable, which the run time reads in a format of its own).
// Every date converts, before 1970 as after; a date beyond an end of time_t gives
// that end (the 32-bit program's time_t spans December 1901 to January 2038), so that
// it still compares as the date it is.

// Local broken-down time of t; 0 on success.
int platHoraLocal(time_t t, struct tm* saida);
// The standard local-time conversion (mktime): out-of-range fields carry, the record
// is given back normalised; -1 when it cannot convert (a year beyond int).
time_t platMktime(struct tm* hora);
// Milliseconds since the program started.
int64_t platRelogioMs();
void platDormirMs(unsigned milissegundos);
