#include "platform/plataforma.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "apoio.h"
#include "apoio_cliente.h"
#include "client/corte_log.h"
#include "datas/leitura_reversa.h"

#include "client/contagem_taxas.h"

TEST(ContemTrecho, IgualAoStrstr) {
    // Small alphabets make many near matches; the texts the rate checks look for too.
    std::mt19937 sorteio(42);
    const char alfabeto[] = "ab s_connect:0()TLS";
    const char* fixos[] = {"s_connect", "s_connect: connected srv1:443", "sent to socket", "sent to TLS", " 0 byte(s)",
                           "a", "aa", "aba", "", "srv1:443"};
    for (int rodada = 0; rodada < 20000; rodada++) {
        std::string texto, trecho;
        size_t n = sorteio() % 120;
        for (size_t i = 0; i < n; i++) texto += alfabeto[sorteio() % (sizeof alfabeto - 1)];
        if (rodada % 3 == 0) {
            trecho = fixos[sorteio() % (sizeof fixos / sizeof *fixos)];
            if (sorteio() % 2 && texto.size() > 2) texto.insert(sorteio() % texto.size(), trecho);
        } else {
            size_t m = sorteio() % 6;
            for (size_t i = 0; i < m; i++) trecho += alfabeto[sorteio() % 4];
        }
        TrechoProcurado busca;
        prepararTrecho(&busca, trecho.c_str());
        ASSERT_EQ(contemTrecho(&busca, texto.c_str(), texto.size()), strstr(texto.c_str(), trecho.c_str()) != nullptr)
            << "\"" << texto << "\" / \"" << trecho << "\"";
    }
}

TEST(ContemTrecho, BytesAltosENasPontas) {
    struct Caso {
        const char* texto;
        const char* trecho;
        int esperado;
    } casos[] = {
        {"ação concluída", "ção", 1}, {"\xff\xfe\xfd", "\xfe\xfd", 1}, {"abc", "abc", 1}, {"abc", "abcd", 0},
        {"xabc", "abc", 1},           {"abcx", "abc", 1},              {"", "", 1},        {"", "a", 0},
    };
    for (const Caso& c : casos) {
        TrechoProcurado busca;
        prepararTrecho(&busca, c.trecho);
        EXPECT_EQ(contemTrecho(&busca, c.texto, strlen(c.texto)), c.esperado) << c.texto << " / " << c.trecho;
    }
}

// The four fixed texts of a line, from the sixteen-byte compares and byte by byte,
// against strstr: texts and near misses at every place of a sixteen-byte chunk and at
// the very end, on lines of every length up to a few chunks.
TEST(MarcasDaLinha, AsDuasFormasIguaisAoStrstr) {
    std::mt19937 sorteio(11);
    const char* pedacos[] = {"s_connect", "s_connec", "sent to socket", "sent to socke", "sent to TLS", "sent to TL",
                             " 0 byte(s)", " 0 byte(s", "0 byte(s)",  "s",        "ss",  " ", "x"};
    const struct {
        int marca;
        const char* texto;
    } fixos[] = {{TEM_TENTATIVA, "s_connect"}, {TEM_SOCKET, "sent to socket"}, {TEM_TLS, "sent to TLS"},
                 {TEM_SEM_SOBRA, " 0 byte(s)"}};
    for (int rodada = 0; rodada < 30000; rodada++) {
        std::string texto(sorteio() % 40, '.');
        for (int k = (int)(sorteio() % 4); k > 0; k--) {
            texto += pedacos[sorteio() % (sizeof pedacos / sizeof *pedacos)];
            texto += std::string(sorteio() % 17, '.');
        }
        int esperado = 0;
        for (const auto& f : fixos)
            if (strstr(texto.c_str(), f.texto)) esperado |= f.marca;
        // Right-sized copies, so that a read past the end shows under the sanitizers.
        std::vector<char> exato(texto.begin(), texto.end());
        ASSERT_EQ(marcasDaLinha(exato.data(), exato.size()), esperado) << "\"" << texto << "\"";
        ASSERT_EQ(marcasDaLinhaPorBytes(exato.data(), exato.size()), esperado) << "\"" << texto << "\"";
    }
}

// The validation cut's counts against strstr over each kept line without its NULs:
// random lines holding the texts the checks look for, pieces of them, NULs inside
// them, and enough of them that lines cross the walk's read blocks.
TEST(ContagensDoCorte, IguaisAoStrstrEmCadaLinha) {
    std::mt19937 sorteio(7);
    const char* pedacos[] = {"s_connect",  "s_connect: connected srvA", "s_connect: connected srvA:443", "srvA", "srvB",
                             "srvA:443",   "sent to socket",            "sent to TLS",                   " 0 byte(s)",
                             "sent to soc", "s_conn",                   "connected ",                    "..........",
                             " ",          "0 byte(s)",                 "_",
                             "_connect: connected ", "t: connected "};
    // A repeated name, and an empty one (in every line, as strstr has it).
    const char* servidores[] = {"srvA", "srvB", "srvA:443", "", "srvA"};
    int64_t agora = (int64_t)time(nullptr);
    std::string texto = "inicio\n";
    int envios = 0, inteiros = 0, tentativas[4] = {}, conectadas[4] = {};
    while (texto.size() < BLOCO_LEITURA_REVERSA + (600u << 10)) {
        std::string conteudo;
        int partes = 1 + (int)(sorteio() % 6);
        for (int k = 0; k < partes; k++) conteudo += pedacos[sorteio() % (sizeof pedacos / sizeof *pedacos)];
        // Some lines long enough to cross a block on their own.
        if (sorteio() % 4000 == 0) conteudo += std::string(300000, 'y');
        std::string comNulos = conteudo;
        for (int k = (int)(sorteio() % 3); k > 0 && !comNulos.empty(); k--)
            comNulos.insert(sorteio() % comNulos.size(), 1, '\0');
        texto += dataLog(60, false, agora) + " " + comNulos + "\n";
        std::string linha = dataLog(60, false, agora) + " " + conteudo;
        const char* l = linha.c_str();
        if (strstr(l, "sent to socket") && strstr(l, "sent to TLS")) {
            envios++;
            inteiros += strstr(l, " 0 byte(s)") != nullptr;
        }
        if (!strstr(l, "s_connect")) continue;
        for (int s = 0; s < 4; s++) {
            if (!strstr(l, servidores[s])) continue;
            tentativas[s]++;
            conectadas[s] += strstr(l, ("s_connect: connected " + std::string(servidores[s])).c_str()) != nullptr;
        }
    }
    std::string caminho = pastaDoTeste() + "/saida.log";
    escreverArquivo(caminho, texto);
    StructCorteLog* corte = corteLogLinesValidacoes(caminho.c_str(), servidores, 5);
    ASSERT_NE(corte, nullptr);
    ASSERT_NE(corte->contagens, nullptr);
    const ContagensDasTaxas* c = corte->contagens;
    // A repeated name is counted once.
    EXPECT_EQ(c->quantidade, 4);
    for (int j = 0; j < 3; j++) {
        EXPECT_EQ(c->envios[j], envios) << j;
        EXPECT_EQ(c->inteiros[j], inteiros) << j;
    }
    EXPECT_GT(envios, 100);
    for (int s = 0; s < 4; s++) {
        const ContagemDoServidor* contagem = acharServidor(c, servidores[s]);
        ASSERT_NE(contagem, nullptr);
        EXPECT_GT(tentativas[s], 100);
        for (int j = 0; j < 3; j++) {
            EXPECT_EQ(contagem->tentativas[j], tentativas[s]) << servidores[s] << " " << j;
            EXPECT_EQ(contagem->conectadas[j], conectadas[s]) << servidores[s] << " " << j;
        }
    }
    liberarCorteLog(corte);

}

TEST(ContagensDoCorte, LinhaComNulosSemMemoriaParaACopia) {
    // The line with a NUL is read through a copy; without memory for it, that line
    // counts nowhere and the cut says how many such lines there were, once.
    int64_t agora = (int64_t)time(nullptr);
    std::string linha = dataLog(50, false, agora) + " s_connect: connected srvA";
    std::string comNulo = linha;
    comNulo.insert(comNulo.size() - 2, 1, '\0');
    std::string caminho = pastaDoTeste() + "/saida.log";
    escreverArquivo(caminho, "inicio\n" + comNulo + "\n" + dataLog(40, false, agora) + " s_connect: connected srvA\n" +
                                 comNulo + "\n");
    static size_t tamanhoCopia;
    tamanhoCopia = linha.size() + 1;
    falharAlocacoes([](size_t, size_t tamanho) { return tamanho == tamanhoCopia; });
    const char* servidores[] = {"srvA"};
    StructCorteLog* corte = corteLogLinesValidacoes(caminho.c_str(), servidores, 1);
    restaurarChamadas();
    ASSERT_NE(corte, nullptr);
    ASSERT_NE(corte->contagens, nullptr);
    EXPECT_EQ(corte->quantidadeLinhas, 3);
    const ContagemDoServidor* s = acharServidor(corte->contagens, "srvA");
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->tentativas[0], 1);
    EXPECT_EQ(s->conectadas[2], 1);
    EXPECT_EQ(contarNoLogDados("[WARNING] corteLogLinesValidacoes() - Linha 280 # linhas do log deixadas de fora por "
                               "falta de memória: 2; as taxas contam só as demais\n"),
              1);
    liberarCorteLog(corte);

    // With memory, all three count.
    corte = corteLogLinesValidacoes(caminho.c_str(), servidores, 1);
    ASSERT_NE(corte, nullptr);
    s = acharServidor(corte->contagens, "srvA");
    EXPECT_EQ(s->tentativas[0], 3);
    EXPECT_EQ(s->conectadas[0], 3);
    liberarCorteLog(corte);
}
