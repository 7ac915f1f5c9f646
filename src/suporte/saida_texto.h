// Text of a log written so that one entry stays on one output line.
#pragma once

#include <cstddef>
#include <cstdio>

// Writes the bytes with each line feed as "\n", each carriage return as "\r" and every
// other control byte but the tab as "\xNN"; everything else as it is.
void escreverEscapado(FILE* saida, const char* texto, size_t tamanho);
// The same, but at most limite bytes of the text (cut at a character boundary, and
// then followed by "…").
void escreverEscapadoCortado(FILE* saida, const char* texto, size_t limite);
