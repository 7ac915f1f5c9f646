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
