// The steps every check takes: perform its validations, fold their outcomes into one
// result, hand the result on.
#pragma once

#include "resultados/resultados.h"

StructTestRealizados* realizarTestes(int32_t indiceTeste, int32_t indiceAcao, StructDeValidacao* descritores,
                                     int32_t quantidade);
StructValidacaoExecutada* getStructTransporte(StructDeValidacao* descritores, int32_t quantidade);

// The common shape of a check: perform the validations, fold, resolve.
void executarCheck(int32_t indiceTeste, int32_t indiceAcao, StructDeValidacao* descritores, int32_t quantidade);
