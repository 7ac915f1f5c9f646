// Whether a time text lies within a window around now.
#pragma once

#include <cstdint>

// A web service time "year-month-day hour:minute:second" in local time, daylight
// saving looked up for that date: 1 more than the tolerance before now, 0 within it
// (bounds included), -1 more than the tolerance after now, -2 not a time.
int compararDataFormatoApi(const char* texto, int32_t toleranciaSegundos);
