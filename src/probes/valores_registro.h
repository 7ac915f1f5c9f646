// The registry value checks: stt and reg_key.
#pragma once

#include "resultados/resultados.h"

StructDeResultadoValidacao* validarValorDeRegistro(StructDeValidacao descritor);
void whrapStackValidarStt();
void whrapStackValidarRegKey();
// Names a registry value of the client's key that is missing as the likely cause.
void causaDoValorAusente(StructDeResultadoValidacao* resultado, const char* nome);
