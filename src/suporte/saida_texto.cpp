#include "platform/plataforma.h"

#include "suporte/saida_texto.h"

// Whether any of the eight bytes at p is a control byte (below 0x20); the tab among
// them is told apart byte by byte.
static inline bool temControle(const char* p) {
    uint64_t x;
    memcpy(&x, p, sizeof x);
    const uint64_t uns = 0x0101010101010101ULL;
    return ((x - uns * 0x20) & ~x & (uns * 0x80)) != 0;
}

void escreverEscapado(FILE* saida, const char* texto, size_t tamanho) {
    size_t inicio = 0;
    for (size_t i = 0; i < tamanho; i++) {
        // Whole words of plain text go by at once: entries are mostly that.
        while (i + 8 <= tamanho && !temControle(texto + i)) i += 8;
        if (i == tamanho) break;
        unsigned char c = (unsigned char)texto[i];
        if (c >= 0x20 || c == '\t') continue;
        if (i > inicio) fwrite(texto + inicio, 1, i - inicio, saida);
        if (c == '\n') fputs("\\n", saida);
        else if (c == '\r') fputs("\\r", saida);
        else fprintf(saida, "\\x%02X", c);
        inicio = i + 1;
    }
    if (tamanho > inicio) fwrite(texto + inicio, 1, tamanho - inicio, saida);
}

void escreverEscapadoCortado(FILE* saida, const char* texto, size_t limite) {
    size_t tamanho = strlen(texto);
    if (tamanho <= limite) {
        escreverEscapado(saida, texto, tamanho);
        return;
    }
    size_t corte = limite;
    while (corte > 0 && ((unsigned char)texto[corte] & 0xC0) == 0x80) corte--;
    escreverEscapado(saida, texto, corte);
    fputs("…", saida);
}
