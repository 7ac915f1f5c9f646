// The registry value checks: stt and reg_key.
#pragma once

#include "app/resultados.h"

StructDeResultadoValidacao* validarValorDeRegistro(StructDeValidacao descritor);
void whrapStackValidarStt();
void whrapStackValidarRegKey();
