/*
 * Converts text between the program's UTF-8 and the UTF-16 of wide system calls, carrying
 * malformed input through instead of refusing it. Both narrow-to-wide functions run on
 * paraCadaUnidade, which decodes and hands out units one at a time, so they treat odd bytes alike
 * and differ only in the destination: a growing string or a fixed buffer. utf8DeLargo goes the
 * other way, and copiarUtf8DeLargo puts its result into a caller's buffer. The backward byte
 * search at the end stands apart from the conversions.
 */
#include "platform/plataforma.h"
#include "platform/plat_texto.h"
#include "platform/win32/texto_win32.h"

#include <windows.h>

// Narrow texts are UTF-8 here too; the system's own conversion is not used, since it
// would turn an invalid byte into U+FFFD and lose it.

// A surrogate in the three bytes a lone one is written as (ED A0..BF 80..BF), or 0.
static uint32_t surrogateSolto(const unsigned char* s, size_t resto) {
    if (resto < 3 || s[0] != 0xED || s[1] < 0xA0 || s[1] > 0xBF || (s[2] & 0xC0) != 0x80) return 0;
    // ED A0 80 gives 0xD000 | (0x20 << 6) | 0 = 0xD800. Results start there, which leaves 0 free
    // to mean "none".
    return 0xD000u | ((uint32_t)(s[1] & 0x3F) << 6) | (s[2] & 0x3F);
}

// Calls por(unidade) once per UTF-16 unit of the text.
template <typename F>
static void paraCadaUnidade(const char* texto, F por) {
    const unsigned char* s = (const unsigned char*)(texto ? texto : "");
    size_t tamanho = strlen((const char*)s);
    for (size_t i = 0; i < tamanho;) {
        uint32_t ponto;
        int n = platSequenciaUtf8(s + i, tamanho - i, &ponto);
        // Tried only once the ordinary decoder has refused the bytes. If this fails too, a single
        // byte is consumed, so the loop still advances.
        if (n == 0 && (ponto = surrogateSolto(s + i, tamanho - i)) != 0) n = 3;
        if (n == 0) {
            por((uint16_t)s[i]);
            i++;
            continue;
        }
        if (ponto >= 0x10000) {
            // U+1F600 leaves 0xF600: its top bits, 0x3D, give D83D and its low ten, 0x200, give
            // DE00.
            ponto -= 0x10000;
            por((uint16_t)(0xD800 + (ponto >> 10)));
            por((uint16_t)(0xDC00 + (ponto & 0x3FF)));
        } else {
            por((uint16_t)ponto);
        }
        i += (size_t)n;
    }
}

std::wstring largoDeUtf8(const char* texto) {
    std::wstring saida;
    paraCadaUnidade(texto, [&](uint16_t u) { saida.push_back((wchar_t)u); });
    return saida;
}

int platNarrowParaUtf16(const char* texto, uint16_t* saida, size_t capacidade) {
    if (!texto || !saida || capacidade == 0) return -1;
    size_t escritos = 0;
    bool coube = true;
    paraCadaUnidade(texto, [&](uint16_t u) {
        // One place is kept for the ending 0, so a capacity of 4 takes three units. After the
        // first refusal coube stays false: the buffer then holds an unbroken start of the text,
        // still ended by 0, though -1 is returned.
        if (escritos + 2 > capacidade) coube = false;
        if (coube) saida[escritos++] = u;
    });
    saida[escritos] = 0;
    return coube ? (int)escritos : -1;
}

std::string utf8DeLargo(const wchar_t* texto, size_t n) {
    std::string saida;
    for (size_t i = 0; i < n; i++) {
        uint32_t u = (uint16_t)texto[i];
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < n && (uint16_t)texto[i + 1] >= 0xDC00 &&
            (uint16_t)texto[i + 1] <= 0xDFFF) {
            // D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600. A half without its partner skips
            // this and takes the three-byte branch.
            u = 0x10000 + ((u - 0xD800) << 10) + ((uint16_t)texto[i + 1] - 0xDC00u);
            i++;
        }
        if (u < 0x80) {
            saida.push_back((char)u);
        } else if (u < 0x800) {
            saida.push_back((char)(0xC0 | (u >> 6)));
            saida.push_back((char)(0x80 | (u & 0x3F)));
        } else if (u < 0x10000) {
            saida.push_back((char)(0xE0 | (u >> 12)));
            saida.push_back((char)(0x80 | ((u >> 6) & 0x3F)));
            saida.push_back((char)(0x80 | (u & 0x3F)));
        } else {
            saida.push_back((char)(0xF0 | (u >> 18)));
            saida.push_back((char)(0x80 | ((u >> 12) & 0x3F)));
            saida.push_back((char)(0x80 | ((u >> 6) & 0x3F)));
            saida.push_back((char)(0x80 | (u & 0x3F)));
        }
    }
    return saida;
}

size_t copiarUtf8DeLargo(const wchar_t* texto, size_t n, char* saida, size_t capacidade) {
    if (capacidade == 0) return 0;
    std::string utf8 = utf8DeLargo(texto, n);
    if (utf8.size() + 1 > capacidade) {
        saida[0] = '\0';
        return 0;
    }
    memcpy(saida, utf8.c_str(), utf8.size() + 1);
    return utf8.size();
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
        // A byte equal to c is zero in x, and this test is nonzero exactly when x has a zero byte.
        // A borrow may also mark a neighbour of a real match, so the mask tells only that there is
        // one; comparing bytes from the end finds the last.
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
