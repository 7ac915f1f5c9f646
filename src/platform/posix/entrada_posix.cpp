#include "platform/plataforma.h"

#include <vector>

static int quantidadeArgumentos = 0;
static uint16_t** argumentosLargos = nullptr;

// Number of bytes of the valid UTF-8 sequence at s (at most 'resto' bytes), with its
// code point; 0 when the bytes there are no valid sequence.
static int sequenciaUtf8(const unsigned char* s, size_t resto, uint32_t* ponto) {
    unsigned char c = s[0];
    int n;
    uint32_t v, minimo;
    if (c < 0x80) { *ponto = c; return 1; }
    if (c >= 0xC2 && c <= 0xDF) { n = 2; v = c & 0x1F; minimo = 0x80; }
    else if (c >= 0xE0 && c <= 0xEF) { n = 3; v = c & 0x0F; minimo = 0x800; }
    else if (c >= 0xF0 && c <= 0xF4) { n = 4; v = c & 0x07; minimo = 0x10000; }
    else return 0;
    if ((size_t)n > resto) return 0;
    for (int k = 1; k < n; k++) {
        if ((s[k] & 0xC0) != 0x80) return 0;
        v = (v << 6) | (s[k] & 0x3F);
    }
    if (v < minimo || v > 0x10FFFF || (v >= 0xD800 && v <= 0xDFFF)) return 0;
    *ponto = v;
    return n;
}

static uint16_t* decodificar(const char* texto) {
    const unsigned char* s = (const unsigned char*)texto;
    size_t tamanho = strlen(texto);
    std::vector<uint16_t> unidades;
    for (size_t i = 0; i < tamanho;) {
        uint32_t ponto;
        int n = sequenciaUtf8(s + i, tamanho - i, &ponto);
        if (n == 0) { unidades.push_back(s[i]); i++; continue; }
        if (ponto >= 0x10000) {
            ponto -= 0x10000;
            unidades.push_back((uint16_t)(0xD800 + (ponto >> 10)));
            unidades.push_back((uint16_t)(0xDC00 + (ponto & 0x3FF)));
        } else {
            unidades.push_back((uint16_t)ponto);
        }
        i += (size_t)n;
    }
    uint16_t* saida = (uint16_t*)malloc((unidades.size() + 1) * sizeof(uint16_t));
    if (!saida) return nullptr;
    if (!unidades.empty()) memcpy(saida, unidades.data(), unidades.size() * sizeof(uint16_t));
    saida[unidades.size()] = 0;
    return saida;
}

void platGuardarArgumentos(int argc, char** argv) {
    quantidadeArgumentos = argc;
    argumentosLargos = (uint16_t**)calloc((size_t)argc + 1, sizeof(uint16_t*));
    if (!argumentosLargos) { quantidadeArgumentos = 0; return; }
    for (int i = 0; i < argc; i++) argumentosLargos[i] = decodificar(argv[i]);
}

int platArgumentosLargos(uint16_t*** argumentos) {
    *argumentos = argumentosLargos;
    return quantidadeArgumentos;
}
