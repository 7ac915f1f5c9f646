// The check runner and its two check lists.
#pragma once

#include "app/resultados.h"

typedef void (*Teste)();

StructTestRealizados* realizarTestes(int32_t indiceTeste, int32_t indiceAcao, StructDeValidacao* descritores,
                                     int32_t quantidade);
StructValidacaoExecutada* getStructTransporte(StructDeValidacao* descritores, int32_t quantidade);
void executarTestes();
int ultimoResultadoValido();
void testEnd();
void executarModoSilente();

// The common shape of a check: perform the validations, fold, resolve.
void executarCheck(int32_t indiceTeste, int32_t indiceAcao, StructDeValidacao* descritores, int32_t quantidade);
