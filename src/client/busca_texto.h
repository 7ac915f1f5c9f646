// Substring tests over many short lines with the same few texts: the text is
// prepared once (a skip table), then each line costs a few steps.
#pragma once

#include <cstddef>

struct BuscaTexto {
    const unsigned char* trecho;
    size_t tamanho;
    size_t salto[256];
};

// trecho must outlive the search.
void prepararBusca(BuscaTexto* busca, const char* trecho);
// strstr(texto, trecho) != NULL, for a texto of tamanhoTexto bytes without a NUL.
int contemTexto(const BuscaTexto* busca, const char* texto, size_t tamanhoTexto);
