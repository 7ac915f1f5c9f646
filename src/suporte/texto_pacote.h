// The one-page text form of a bundle's report.
#pragma once

#include <cstdio>

struct cJSON;

void escreverRelatorioTexto(const cJSON* relatorio, FILE* saida);
