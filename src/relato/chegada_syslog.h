// The syslog arrival check of silent mode: a test datagram, then the portal says
// when the collector last heard from this PDV.
#pragma once

#include "resultados/resultados.h"

// How far from our clock the collector's last reception may lie.
constexpr int32_t TOLERANCIA_SYSLOG_SEGUNDOS = 120;

void whrapStackValidarSyslog();
char* getApiUrlComplete();
StructDeResultadoValidacao* validarChegadaSyslog(StructDeValidacao descritor);
