// The check runner's driver: it runs the two check lists, ends a silent run with its
// end record and packs the support bundle after either.
#pragma once

#include <cstdint>

typedef void (*Teste)();

// One entry of a check list: the check and the names it records its result under,
// which the window shows while the check runs.
struct EntradaDaLista {
    Teste teste;
    int32_t indiceTeste;
    int32_t indiceAcao;
};

// Runs the entries in order, each announced first through the run's progress; with
// pararNaFalha, stops after the first one whose result failed.
void executarLista(const EntradaDaLista* lista, int quantidade, bool pararNaFalha);
void testEnd();
// The interactive list, up to its first failure, and the run's total time.
void executarTestesInterativos();
// The silent list to its end, the end record, and the run's total time.
void executarTestesSilentes();
// The two runs, each its tests and then the support bundle. The entry runs the silent
// one itself and hands the interactive one to the results screen.
void executarModoSilente();
void executarModoInterativo();
