/*
 * Checks the prepared text search against strstr, first on many random pairs and then on chosen
 * edge cases. Each search is prepared once from its fragment and then asked about a text with its
 * length. The fixed seed repeats the same pairs on every run, so a failure can be reproduced from
 * the printed texts.
 */
#include "platform/plataforma.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "client/busca_texto.h"

TEST(BuscaTexto, IgualAoStrstr) {
    // Small alphabets make many near matches; the texts the rate checks look for too.
    std::mt19937 sorteio(42);
    const char alfabeto[] = "ab s_connect:0()TLS";
    const char* fixos[] = {"s_connect", "s_connect: connected srv1:443", "sent to socket", "sent to TLS", " 0 byte(s)",
                           "a", "aa", "aba", "", "srv1:443"};
    for (int rodada = 0; rodada < 20000; rodada++) {
        std::string texto, trecho;
        size_t n = sorteio() % 120;
        // The -1 leaves out the array's final NUL, which would end the text early for strstr only.
        for (size_t i = 0; i < n; i++) texto += alfabeto[sorteio() % (sizeof alfabeto - 1)];
        if (rodada % 3 == 0) {
            trecho = fixos[sorteio() % (sizeof fixos / sizeof *fixos)];
            // About half of these rounds plant the fragment, so that real matches of long ones
            // occur; the size test also avoids a modulo by zero.
            if (sorteio() % 2 && texto.size() > 2) texto.insert(sorteio() % texto.size(), trecho);
        } else {
            size_t m = sorteio() % 6;
            // Only the first four characters are used (a, b, space, s), and a length of 0 tests
            // the empty fragment.
            for (size_t i = 0; i < m; i++) trecho += alfabeto[sorteio() % 4];
        }
        BuscaTexto busca;
        prepararBusca(&busca, trecho.c_str());
        ASSERT_EQ(contemTexto(&busca, texto.c_str(), texto.size()), strstr(texto.c_str(), trecho.c_str()) != nullptr)
            << "\"" << texto << "\" / \"" << trecho << "\"";
    }
}

TEST(BuscaTexto, BytesAltosENasPontas) {
    struct Caso {
        const char* texto;
        const char* trecho;
        int esperado;
    } casos[] = {
        {"ação concluída", "ção", 1}, {"\xff\xfe\xfd", "\xfe\xfd", 1}, {"abc", "abc", 1}, {"abc", "abcd", 0},
        {"xabc", "abc", 1},           {"abcx", "abc", 1},              {"", "", 1},        {"", "a", 0},
    };
    for (const Caso& c : casos) {
        BuscaTexto busca;
        prepararBusca(&busca, c.trecho);
        EXPECT_EQ(contemTexto(&busca, c.texto, strlen(c.texto)), c.esperado) << c.texto << " / " << c.trecho;
    }
}
