/*
 * Checks two UTF-8 helpers byte by byte: utf16ParaUtf8, which converts a counted UTF-16 text into
 * a bounded buffer, and platSequenciaUtf8, which reads one sequence and returns its length, or 0
 * when it is invalid. They treat half a surrogate pair differently. The writer encodes a lone
 * 0xD800 as ED A0 80, while the reader refuses those same three bytes.
 */
#include "platform/plataforma.h"
#include "platform/plat_texto.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "log/utf16.h"

struct CasoUtf16 {
    const char* nome;
    std::vector<uint16_t> entrada;
    // Counts the NUL: a capacity of 4 holds "abc".
    unsigned capacidade;
    std::string escrito;  // what the buffer holds up to its NUL
    // The bytes the whole text needs, without the NUL, even when it was cut. For 'a', 0x20AC, 'b'
    // in 4 bytes it is 1 + 3 + 1 = 5, though only "a" is written: the long character does not fit,
    // and the 'b' after it is not moved up into the gap.
    int retorno;
};

TEST(Utf16ParaUtf8, TabelaDeCasos) {
    const CasoUtf16 casos[] = {
        {"ascii", {'a', 'b', 'c'}, 16, "abc", 3},
        {"dois bytes", {0xE9}, 16, "\xC3\xA9", 2},
        {"tres bytes", {0x20AC}, 16, "\xE2\x82\xAC", 3},
        {"par de substitutos", {0xD83D, 0xDE00}, 16, "\xF0\x9F\x98\x80", 4},
        {"alto isolado no fim", {'a', 0xD800}, 16, "a\xED\xA0\x80", 4},
        {"baixo isolado", {0xDC00, 'b'}, 16, "\xED\xB0\x80" "b", 4},
        {"alto seguido de nao baixo", {0xD800, 'x'}, 16, "\xED\xA0\x80x", 4},
        {"corte na capacidade", {'a', 'b', 'c', 'd', 'e', 'f'}, 4, "abc", 6},
        {"corte antes de caractere longo", {'a', 0x20AC, 'b'}, 4, "a", 5},
        {"cabe exatamente", {'a', 'b', 'c'}, 4, "abc", 3},
        {"quantidade zero", {}, 8, "", 0},
    };
    for (const CasoUtf16& c : casos) {
        char saida[32];
        // Filled with a byte other than NUL, so a missing terminator shows up as extra Z
        // characters.
        memset(saida, 'Z', sizeof saida);
        int r = utf16ParaUtf8(saida, c.capacidade, c.entrada.data(), (unsigned)c.entrada.size());
        EXPECT_EQ(r, c.retorno) << c.nome;
        EXPECT_EQ(std::string(saida), c.escrito) << c.nome;
    }
}

TEST(Utf16ParaUtf8, CapacidadeZeroNaoEscreveNada) {
    const uint16_t entrada[] = {'a', 0xE9, 0xD83D, 0xDE00};
    char saida[4] = {'Z', 'Z', 'Z', 'Z'};
    // With no capacity not even the NUL is written, but the needed size still comes back, so a
    // caller can measure first and then allocate 7 + 1 bytes.
    EXPECT_EQ(utf16ParaUtf8(saida, 0, entrada, 4), 1 + 2 + 4);
    EXPECT_EQ(saida[0], 'Z');
}

TEST(Utf16ParaUtf8, ParCortadoPelaQuantidadeViraIsolado) {
    // The low half lies beyond the given count: the high half stands alone.
    const uint16_t entrada[] = {0xD83D, 0xDE00};
    char saida[16];
    EXPECT_EQ(utf16ParaUtf8(saida, sizeof saida, entrada, 1), 3);
    EXPECT_STREQ(saida, "\xED\xA0\xBD");
}

// The one UTF-8 sequence reader that the narrow conversion, the registry file and the
// support program's JSON texts share.
TEST(SequenciaUtf8, ValidasEInvalidas) {
    struct {
        const char* nome;
        std::string bytes;
        int esperado;
        uint32_t ponto;
    } casos[] = {
        {"ascii", "A", 1, 'A'},
        {"nulo", std::string(1, '\0'), 1, 0},
        {"dois bytes", "\xC3\xA3", 2, 0xE3},
        {"tres bytes", "\xE2\x82\xAC", 3, 0x20AC},
        {"quatro bytes", "\xF0\x9F\x98\x80", 4, 0x1F600},
        {"o ultimo ponto", "\xF4\x8F\xBF\xBF", 4, 0x10FFFF},
        {"continuacao sozinha", "\x80", 0, 0},
        {"C0 longo demais", "\xC0\x80", 0, 0},
        {"E0 longo demais", "\xE0\x80\x80", 0, 0},
        {"F0 longo demais", "\xF0\x8F\xBF\xBF", 0, 0},
        {"metade de um par", "\xED\xA0\x80", 0, 0},
        {"alem de U+10FFFF", "\xF4\x90\x80\x80", 0, 0},
        {"F5", "\xF5\x80\x80\x80", 0, 0},
        {"cortada", "\xE2\x82", 0, 0},
        {"sem continuacao", "\xE2\x41\xAC", 0, 0},
    };
    for (auto& c : casos) {
        SCOPED_TRACE(c.nome);
        // Lies above the last code point, 0x10FFFF, so an output that was never written cannot
        // match a row.
        uint32_t ponto = 0xFFFFFFFF;
        const unsigned char* s = (const unsigned char*)c.bytes.data();
        EXPECT_EQ(platSequenciaUtf8(s, c.bytes.size(), &ponto), c.esperado);
        // The code point is compared only for valid sequences. A NUL byte also yields point 0, but
        // with length 1, so the return value is what tells it from an invalid sequence.
        if (c.esperado) {
            EXPECT_EQ(ponto, c.ponto);
        }
        EXPECT_EQ(platSequenciaUtf8(s, c.bytes.size(), nullptr), c.esperado);
    }
    // Only the bytes given count: a whole sequence with its last byte out of reach is cut.
    EXPECT_EQ(platSequenciaUtf8((const unsigned char*)"\xE2\x82\xAC", 2, nullptr), 0);
}
