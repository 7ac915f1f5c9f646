#include "platform/plataforma.h"
#include "platform/plat_texto.h"

// Narrow texts are UTF-8 here, as on Windows. Each byte that is not part of a valid
// UTF-8 sequence becomes the unit of the same value, there too.

int platNarrowParaUtf16(const char* texto, uint16_t* saida, size_t capacidade) {
    if (!texto || !saida || capacidade == 0) return -1;
    const unsigned char* s = (const unsigned char*)texto;
    size_t tamanho = strlen(texto);
    size_t escritos = 0;
    for (size_t i = 0; i < tamanho;) {
        uint32_t ponto;
        int n = platSequenciaUtf8(s + i, tamanho - i, &ponto);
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
