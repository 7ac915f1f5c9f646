// The web service checks: the update service's answer and date, the integrity page.
#pragma once

#include "resultados/resultados.h"

// Largest difference accepted between the update service's clock and ours (4 hours).
constexpr int32_t TOLERANCIA_DATA_SERVIDOR_SEGUNDOS = 14400;
constexpr int PORTA_UPDATE = 5019;

void whrapStackValidarPostWs();
void whrapStackValidarServerDateWs();
void whrapStackValidarHtml();

StructDeResultadoValidacao* validarPostWs(StructDeValidacao descritor);
StructDeResultadoValidacao* validarServerDateWs(StructDeValidacao descritor);
StructDeResultadoValidacao* validarHtml(StructDeValidacao descritor);
