#include "platform/plataforma.h"

#include "client/busca_texto.h"

// The system's strstr prepares its own tables on every call, which on lines of a
// hundred bytes costs more than the search: the rate checks make millions of them
// over one cut. Horspool's skip on the last byte of the window, prepared once.
void prepararBusca(BuscaTexto* busca, const char* trecho) {
    busca->trecho = (const unsigned char*)trecho;
    busca->tamanho = strlen(trecho);
    for (size_t c = 0; c < 256; c++) busca->salto[c] = busca->tamanho;
    for (size_t j = 0; j + 1 < busca->tamanho; j++) busca->salto[busca->trecho[j]] = busca->tamanho - 1 - j;
}

int contemTexto(const BuscaTexto* busca, const char* texto, size_t tamanhoTexto) {
    size_t m = busca->tamanho;
    if (m == 0) return 1;
    if (tamanhoTexto < m) return 0;
    const unsigned char* s = (const unsigned char*)texto;
    const unsigned char ultimo = busca->trecho[m - 1];
    for (size_t i = 0; i <= tamanhoTexto - m;) {
        unsigned char c = s[i + m - 1];
        if (c == ultimo && memcmp(s + i, busca->trecho, m - 1) == 0) return 1;
        i += busca->salto[c];
    }
    return 0;
}
