// The chk_cfg checks: the configuration file and the pre-shared key.
#pragma once

#include "resultados/resultados.h"

// Length of the key after the name and its ":" in a valid pre-shared key.
constexpr int TAMANHO_CHAVE_PSK = 48;

StructDeResultadoValidacao* validarCrypto(StructDeValidacao descritor);
StructDeResultadoValidacao* validarPsk(StructDeValidacao descritor);
void whrapStackValidarCrypto();
void whrapStackValidarPsk();
// Names the client's missing or unreadable configuration file as the likely cause.
void causaSemCrypto(StructDeResultadoValidacao* resultado);
