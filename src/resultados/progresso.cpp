#include "platform/plataforma.h"

#include <atomic>

#include "resultados/progresso.h"

// The value names only entries of constant tables, so it carries no other write with
// it: relaxed ordering is enough.
static std::atomic<uint32_t> progressoAtual{0};

uint32_t empacotarProgresso(ProgressoDaRodada progresso) {
    return ((uint32_t)progresso.posicao & 0xFFu) << 16 | ((uint32_t)progresso.indiceTeste & 0xFFu) << 8 |
           ((uint32_t)progresso.indiceAcao & 0xFFu);
}

ProgressoDaRodada desempacotarProgresso(uint32_t valor) {
    return ProgressoDaRodada{(int32_t)(valor >> 16 & 0xFFu), (int32_t)(valor >> 8 & 0xFFu), (int32_t)(valor & 0xFFu)};
}

void publicarProgresso(int32_t posicao, int32_t indiceTeste, int32_t indiceAcao) {
    progressoAtual.store(empacotarProgresso(ProgressoDaRodada{posicao, indiceTeste, indiceAcao}),
                         std::memory_order_relaxed);
}

void limparProgresso() { progressoAtual.store(0, std::memory_order_relaxed); }

ProgressoDaRodada lerProgresso() { return desempacotarProgresso(progressoAtual.load(std::memory_order_relaxed)); }
