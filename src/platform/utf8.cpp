/*
 * Decodes the UTF-8 sequence at the start of s and returns its length, or 0 with ponto untouched.
 * It reads s[0] before looking at resto, which must be at least 1.
 */
#include "platform/plataforma.h"
#include "platform/plat_texto.h"

int platSequenciaUtf8(const unsigned char* s, size_t resto, uint32_t* ponto) {
    unsigned char c = s[0];
    int n;
    uint32_t v, minimo;
    if (c < 0x80) {
        if (ponto) *ponto = c;
        return 1;
    }
    if (c >= 0xC2 && c <= 0xDF) { n = 2; v = c & 0x1F; minimo = 0x80; }
    else if (c >= 0xE0 && c <= 0xEF) { n = 3; v = c & 0x0F; minimo = 0x800; }
    else if (c >= 0xF0 && c <= 0xF4) { n = 4; v = c & 0x07; minimo = 0x10000; }
    else return 0;
    if ((size_t)n > resto) return 0;
    for (int k = 1; k < n; k++) {
        if ((s[k] & 0xC0) != 0x80) return 0;
        v = (v << 6) | (s[k] & 0x3F);
    }
    // Overlong forms and surrogates: E0 80 80 gives 0, below 0x800; ED A0 80 gives 0xD800.
    if (v < minimo || v > 0x10FFFF || (v >= 0xD800 && v <= 0xDFFF)) return 0;
    if (ponto) *ponto = v;
    return n;
}
