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

// Length of the valid UTF-8 sequence at s (resto bytes left), 0 for none. The two-byte
// letters of Portuguese are told here; the rest by the platform's reader.
static inline int sequenciaUtf8(const unsigned char* s, size_t resto) {
    if (s[0] >= 0xC2 && s[0] <= 0xDF) return resto >= 2 && (s[1] & 0xC0) == 0x80 ? 2 : 0;
    return platSequenciaUtf8(s, resto, nullptr);
}

// escaparTexto's work, also telling how many bytes of texto went out whole.
static size_t escapar(const char* texto, size_t tamanho, char* saida, size_t capacidade, size_t* consumidos) {
    *consumidos = 0;
    if (capacidade == 0) return 0;
    const unsigned char* bytes = (const unsigned char*)texto;
    const size_t limite = capacidade - 1;  // room for the NUL
    size_t n = 0;
    size_t i = 0;
    while (i < tamanho) {
        size_t j = i;
        while (j + 8 <= tamanho && !palavraComEspecial(texto + j)) j += 8;
        while (j < tamanho && !byteEspecial(bytes[j])) j++;
        if (j > i) {
            size_t corrida = j - i;
            if (corrida > limite - n) corrida = limite - n;
            memcpy(saida + n, texto + i, corrida);
            n += corrida;
            if (i + corrida < j) {
                i += corrida;
                break;
            }
            i = j;
            if (i == tamanho) break;
        }
        unsigned char c = bytes[i];
        int sequencia = c >= 0x80 ? sequenciaUtf8(bytes + i, tamanho - i) : 0;
        if (sequencia > 0) {
            if ((size_t)sequencia > limite - n) break;
            for (int k = 0; k < sequencia; k++) saida[n++] = texto[i++];
            continue;
        }
        if (c == '\n' || c == '\r') {
            if (limite - n < 2) break;
            saida[n++] = '\\';
            saida[n++] = c == '\n' ? 'n' : 'r';
        } else {
            static const char hexa[] = "0123456789ABCDEF";
            if (limite - n < 4) break;
            saida[n++] = '\\';
            saida[n++] = 'x';
            saida[n++] = hexa[c >> 4];
            saida[n++] = hexa[c & 15];
        }
        i++;
    }
    saida[n] = '\0';
    *consumidos = i;
    return n;
}

size_t escaparTexto(const char* texto, size_t tamanho, char* saida, size_t capacidade) {
    size_t consumidos;
    return escapar(texto, tamanho, saida, capacidade, &consumidos);
}

size_t escaparTrecho(const char* texto, size_t tamanho, char* saida, size_t capacidade) {
    if (capacidade == 0) return 0;
    const size_t limite = capacidade - 1;
    size_t n = 0;
    size_t i = 0;
    while (i < tamanho) {
        char c = texto[i];
        if (c == '"' || c == '\\' || c == '\t') {
            if (limite - n < 2) break;
            saida[n++] = '\\';
            saida[n++] = c == '\t' ? 't' : c;
            i++;
            continue;
        }
        // The run up to the next quote, backslash or tab goes as a record's text does.
        size_t j = i;
        while (j < tamanho && texto[j] != '"' && texto[j] != '\\' && texto[j] != '\t') j++;
        size_t consumidos;
        n += escapar(texto + i, j - i, saida + n, capacidade - n, &consumidos);
        if (consumidos < j - i) break;  // no room for the rest
        i = j;
    }
    saida[n] = '\0';
    return n;
}
