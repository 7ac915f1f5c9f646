#include "platform/plataforma.h"

#include <chrono>
#include <thread>

time_t platAgora() { return time(nullptr); }

int platHoraLocal(time_t t, struct tm* saida) { return localtime_r(&t, saida) ? 0 : -1; }

// glibc converts dates before 1970 from the zone file's history, and its time_t
// reaches every year an int holds.
time_t platMktime(struct tm* hora) { return mktime(hora); }

// Taken when the program is loaded, so that the clock counts from the start.
static const std::chrono::steady_clock::time_point inicioDoPrograma = std::chrono::steady_clock::now();

int64_t platRelogioMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                 inicioDoPrograma)
        .count();
}

void platDormirMs(unsigned milissegundos) {
    std::this_thread::sleep_for(std::chrono::milliseconds(milissegundos));
}
