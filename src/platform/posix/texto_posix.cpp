#include "platform/plataforma.h"
#include "platform/plat_texto.h"

// Narrow texts are UTF-8 here. Each byte that is not part of a valid UTF-8 sequence
// becomes the unit of the same value, as the narrow conversion of the default
// locale does on Windows.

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

int platNarrowParaUtf16(const char* texto, uint16_t* saida, size_t capacidade) {
    if (!texto || !saida || capacidade == 0) return -1;
    const unsigned char* s = (const unsigned char*)texto;
    size_t tamanho = strlen(texto);
    size_t escritos = 0;
    for (size_t i = 0; i < tamanho;) {
        uint32_t ponto;
        int n = sequenciaUtf8(s + i, tamanho - i, &ponto);
        size_t unidades = n && ponto >= 0x10000 ? 2 : 1;
        if (escritos + unidades + 1 > capacidade) {
            saida[escritos] = 0;
            return -1;
        }
        if (n == 0) {
            saida[escritos++] = s[i];
            i++;
            continue;
        }
        if (ponto >= 0x10000) {
            ponto -= 0x10000;
            saida[escritos++] = (uint16_t)(0xD800 + (ponto >> 10));
            saida[escritos++] = (uint16_t)(0xDC00 + (ponto & 0x3FF));
        } else {
            saida[escritos++] = (uint16_t)ponto;
        }
        i += (size_t)n;
    }
    saida[escritos] = 0;
    return (int)escritos;
}

const char* platUltimoByte(const char* inicio, char c, size_t n) {
    return (const char*)memrchr(inicio, (unsigned char)c, n);
}
