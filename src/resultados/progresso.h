// Where a run is, for the window: the position of the check being run in its list and
// that check's names. The runner publishes it before each check; the results screen
// reads it while the run goes on, when the result stores belong to the worker. One
// atomic word holds all three, so a reader never mixes two moments.
#pragma once

#include <cstdint>

struct ProgressoDaRodada {
    int32_t posicao;      // 1 for the list's first check; 0 before the first
    int32_t indiceTeste;  // into nomesTestes
    int32_t indiceAcao;   // into nomesAcoes
};

// The word: the position in bits 16 to 23, the check name in 8 to 15, the action in 0
// to 7. Each value keeps its low byte only, so none spills into its neighbour.
uint32_t empacotarProgresso(ProgressoDaRodada progresso);
ProgressoDaRodada desempacotarProgresso(uint32_t valor);

// Set by the thread that runs the checks.
void publicarProgresso(int32_t posicao, int32_t indiceTeste, int32_t indiceAcao);
// Back to "no check yet": the screen does it before it starts a worker, so that the
// first frames of a run never show where the previous one ended.
void limparProgresso();
ProgressoDaRodada lerProgresso();
