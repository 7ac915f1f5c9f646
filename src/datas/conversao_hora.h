// The local-time conversion of the log comparisons, remembered per date and hour.
#pragma once

#include <ctime>

// What platMktime gives for the fields of hora (which is left untouched). With a
// daylight-saving flag of 0 or 1 the answer comes from the hour's remembered start
// plus minutes and seconds; with -1 the conversion is always asked.
time_t converterHoraLocal(const struct tm* hora);
// Forgets every remembered hour (for a process whose time zone changed).
void esquecerConversoesDeHora();
// For a daylight-saving flag of 0 or 1: 1 and the calendar time of the hour's minute
// 0, second 0 in *inicio when the hour is a plain run of 3600 seconds (then minute m,
// second s of it is *inicio + m * 60 + s); 0 otherwise.
int inicioDaHora(const struct tm* hora, time_t* inicio);
