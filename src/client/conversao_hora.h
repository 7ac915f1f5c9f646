// The local-time conversion of the log comparisons, remembered per date and hour.
#pragma once

#include <ctime>

// What platMktime gives for the fields of hora (which is left untouched). With a
// daylight-saving flag of 0 or 1 the answer comes from the hour's remembered start
// plus minutes and seconds; with -1 the conversion is always asked.
time_t converterHoraLocal(const struct tm* hora);
// Forgets every remembered hour (for a process whose time zone changed).
void esquecerConversoesDeHora();
