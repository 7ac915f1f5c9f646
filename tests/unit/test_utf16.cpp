#include "platform/plataforma.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "log/utf16.h"

struct CasoUtf16 {
    const char* nome;
    std::vector<uint16_t> entrada;
    unsigned capacidade;
    std::string escrito;  // what the buffer holds up to its NUL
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
        memset(saida, 'Z', sizeof saida);
        int r = utf16ParaUtf8(saida, c.capacidade, c.entrada.data(), (unsigned)c.entrada.size());
        EXPECT_EQ(r, c.retorno) << c.nome;
        EXPECT_EQ(std::string(saida), c.escrito) << c.nome;
    }
}

TEST(Utf16ParaUtf8, CapacidadeZeroNaoEscreveNada) {
    const uint16_t entrada[] = {'a', 0xE9, 0xD83D, 0xDE00};
    char saida[4] = {'Z', 'Z', 'Z', 'Z'};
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
