// The srv_tls and srv_end checks: success rates of the client's connections and
// transfers, counted in the cut of its output log.
#pragma once

#include "resultados/resultados.h"

// The argument of a connection-rate validation.
struct StructTaxaConexao {
    int32_t indice;        // position in the configuration's connect list; -1 without configuration
    float horas;           // 8.0, 2.0 or 0.5
    const char* servidor;  // an entry of connect, not owned
    const char* arquivoSaida;  // the configuration's outPutFile, not owned
};

void validarTls8h();
void validarTls2h();
void validarTls30m();
void validarTroca8h();
void validarTroca2h();
void validarTroca30m();

// One srv_tls result per configured server, or one when there is no configuration.
void criarEValidarTls(int32_t indiceAcao, float horas);
// One srv_end result.
void criarEValidarTroca(int32_t indiceAcao, float horas);
StructDeResultadoValidacao* porcentagemSucessoConexao(StructDeValidacao descritor);
StructDeResultadoValidacao* porcentagemSucessoTroca(StructDeValidacao descritor);
