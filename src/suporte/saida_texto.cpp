#include "platform/plataforma.h"

#include "suporte/saida_texto.h"

void escreverEscapado(FILE* saida, const char* texto, size_t tamanho) {
    size_t inicio = 0;
    for (size_t i = 0; i < tamanho; i++) {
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
