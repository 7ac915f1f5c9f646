// A benchmark's whole-process measure: a program run to its end, its wall time and
// its own peak memory, as the benchmarks compare builds side by side.
#pragma once

#include <string>
#include <vector>

struct Medida {
    double segundos;
    double picoMb;
};

// The steady clock, in seconds.
double agoraSegundos();
// argv run to its end, its standard output into saida (empty: left as it is); a run that
// does not exit with 0 is said on standard error.
Medida medirProcesso(const std::vector<std::string>& argumentos, const std::string& saida = "");
