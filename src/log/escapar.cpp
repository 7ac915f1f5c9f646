#include "platform/plataforma.h"
#include "platform/plat_texto.h"

#include "log/escapar.h"

// Whether any of the eight bytes at p needs a look of its own: below 0x20 (the tab
// included, told apart byte by byte) or from 0x7F up. Our own messages are plain ASCII
// and go by a word at a time.
static inline bool palavraComEspecial(const char* p) {
    uint64_t x;
    memcpy(&x, p, sizeof x);
    const uint64_t uns = 0x0101010101010101ULL, altos = uns * 0x80;
    uint64_t controle = (x - uns * 0x20) & ~x & altos;
    uint64_t alto = (((x & ~altos) + uns) | x) & altos;
    return (controle | alto) != 0;
}

static inline bool byteEspecial(unsigned char c) { return (c < 0x20 && c != '\t') || c >= 0x7F; }

size_t escaparTexto(const char* texto, size_t tamanho, char* saida, size_t capacidade) {
    if (capacidade == 0) return 0;
    const unsigned char* bytes = (const unsigned char*)texto;
    size_t limite = capacidade - 1;  // room for the NUL
    size_t n = 0;
    size_t i = 0;
    while (i < tamanho) {
        size_t j = i;
        while (j + 8 <= tamanho && !palavraComEspecial(texto + j)) j += 8;
        while (j < tamanho && !byteEspecial(bytes[j])) j++;
        size_t corrida = j - i;
        if (corrida > limite - n) corrida = limite - n;
        memcpy(saida + n, texto + i, corrida);
        n += corrida;
        if (i + corrida < j || j == tamanho) break;
        unsigned char c = bytes[j];
        int sequencia = c >= 0x80 ? platSequenciaUtf8(bytes + j, tamanho - j, nullptr) : 0;
        if (sequencia > 0) {
            if ((size_t)sequencia > limite - n) break;
            memcpy(saida + n, texto + j, (size_t)sequencia);
            n += (size_t)sequencia;
            i = j + (size_t)sequencia;
            continue;
        }
        char escape[5];
        size_t k;
        if (c == '\n') k = 2, memcpy(escape, "\\n", 2);
        else if (c == '\r') k = 2, memcpy(escape, "\\r", 2);
        else {
            static const char hexa[] = "0123456789ABCDEF";
            escape[0] = '\\', escape[1] = 'x', escape[2] = hexa[c >> 4], escape[3] = hexa[c & 15];
            k = 4;
        }
        if (k > limite - n) break;
        memcpy(saida + n, escape, k);
        n += k;
        i = j + 1;
    }
    saida[n] = '\0';
    return n;
}
