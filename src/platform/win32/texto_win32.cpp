#include "platform/plataforma.h"
#include "platform/plat_texto.h"

#include <windows.h>

// Narrow texts are in the ANSI code page here.
int platNarrowParaUtf16(const char* texto, uint16_t* saida, size_t capacidade) {
    if (!texto || !saida || capacidade == 0) return -1;
    int limite = capacidade > 0x7FFFFFFF ? 0x7FFFFFFF : (int)capacidade;
    int n = MultiByteToWideChar(CP_ACP, 0, texto, -1, (wchar_t*)saida, limite);
    if (n <= 0) {
        saida[0] = 0;
        return -1;
    }
    return n - 1;  // without the final 0
}

// No backward search in the C library here: eight bytes at a time.
const char* platUltimoByte(const char* inicio, char c, size_t n) {
    const uint64_t uns = 0x0101010101010101ull, altos = 0x8080808080808080ull;
    const uint64_t alvo = uns * (unsigned char)c;
    const char* fim = inicio + n;
    while (fim - inicio >= 8) {
        uint64_t palavra;
        memcpy(&palavra, fim - 8, 8);
        uint64_t x = palavra ^ alvo;
        if ((x - uns) & ~x & altos) {
            for (int j = 1; j <= 8; j++)
                if (fim[-j] == c) return fim - j;
        }
        fim -= 8;
    }
    while (fim > inicio)
        if (*--fim == c) return fim;
    return nullptr;
}
