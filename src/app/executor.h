// The check runner and its two check lists.
#pragma once

#include "resultados/resultados.h"

typedef void (*Teste)();

// One entry of a check list: the check and the names it records its result under,
// which the window shows while the check runs.
struct EntradaDaLista {
    Teste teste;
    int32_t indiceTeste;
    int32_t indiceAcao;
};

StructTestRealizados* realizarTestes(int32_t indiceTeste, int32_t indiceAcao, StructDeValidacao* descritores,
                                     int32_t quantidade);
StructValidacaoExecutada* getStructTransporte(StructDeValidacao* descritores, int32_t quantidade);
void executarTestes();
// Runs the entries in order, each announced first through the run's progress, and
// stops after the first one whose result failed.
void executarLista(const EntradaDaLista* lista, int quantidade);
int ultimoResultadoValido();
void testEnd();
void executarModoSilente();

// The common shape of a check: perform the validations, fold, resolve.
void executarCheck(int32_t indiceTeste, int32_t indiceAcao, StructDeValidacao* descritores, int32_t quantidade);
