#include "platform/plataforma.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <random>
#include <string>
#include <vector>

#include "apoio.h"
#include "apoio_cliente.h"
#include "client/corte_log.h"
#include "datas/comparacao_datas.h"
#include "datas/leitura_reversa.h"
#include "log/memoria.h"

typedef std::vector<std::pair<int64_t, std::string>> Linhas;

static std::vector<std::string> linhasDoCorte(const StructCorteLog* corte) {
    std::vector<std::string> v;
    for (int64_t i = 0; i < corte->quantidadeLinhas; i++) v.push_back(corte->linhas[i]);
    return v;
}

// The walk as stated, over the whole file in memory: from the end down to position
// 1, each line feed p examines the piece up to the previous one when it is longer
// than 21 bytes, NUL bytes left out of the copy.
static std::vector<std::string> caminhadaDeReferencia(const std::string& t) {
    std::vector<std::string> saida;
    int64_t fim = (int64_t)t.size();
    for (int64_t p = (int64_t)t.size() - 1; p >= 1; p--) {
        if (t[(size_t)p] != '\n') continue;
        if (fim - p > 21) {
            std::string copia = "\n";
            for (int64_t i = p + 1; i < fim; i++)
                if (t[(size_t)i]) copia += t[(size_t)i];
            saida.push_back(copia);
        }
        fim = p;
    }
    return saida;
}

struct Coleta {
    std::vector<std::string> linhas;
    size_t pararApos;
};

static int coletar(char* candidato, void* contexto) {
    Coleta* c = (Coleta*)contexto;
    c->linhas.push_back(candidato ? candidato : "<NULL>");
    if (candidato) free_s(candidato);
    return c->linhas.size() == c->pararApos ? 7 : 0;
}

static std::vector<std::string> caminhar(const std::string& caminho, size_t bloco, size_t pararApos, int* saida) {
    FILE* f = fopen(caminho.c_str(), "rb");
    int64_t tamanho = platTamanhoArquivo(f);
    std::vector<char> buffer(bloco);
    Coleta c = {{}, pararApos};
    *saida = percorrerDeTras(f, tamanho, buffer.data(), bloco, coletar, &c);
    fclose(f);
    return c.linhas;
}

TEST(LeituraReversa, IgualACaminhadaSobreOArquivoInteiro) {
    std::mt19937 sorteio(20240517);
    const char bytes[] = {'\n', '\n', '\r', '\0', 'a', 'b', ' ', '\xc3', '\xa7'};
    const size_t blocos[] = {1, 2, 3, 5, 8, 21, 22, 64, 4096};
    std::string caminho = pastaDoTeste() + "/aleatorio.log";
    for (int rodada = 0; rodada < 300; rodada++) {
        std::string t;
        size_t tamanho = sorteio() % 400;
        // Lines of every length around the limit of 21 bytes, and runs of NULs.
        while (t.size() < tamanho) {
            int comprimento = (int)(sorteio() % 30);
            for (int i = 0; i < comprimento; i++) t += bytes[sorteio() % sizeof bytes];
            if (sorteio() % 9 == 0) t.append(sorteio() % 40, '\0');
            t += '\n';
        }
        if (sorteio() % 3 == 0 && !t.empty()) t.pop_back();
        escreverArquivo(caminho, t);
        std::vector<std::string> esperado = caminhadaDeReferencia(t);
        for (size_t bloco : blocos) {
            SCOPED_TRACE(testing::Message() << "round " << rodada << ", block " << bloco);
            int saida = 0;
            EXPECT_EQ(caminhar(caminho, bloco, 0, &saida), esperado);
            EXPECT_EQ(saida, 0);
            if (esperado.size() > 1) {
                std::vector<std::string> parcial = caminhar(caminho, bloco, 2, &saida);
                EXPECT_EQ(saida, 7);
                EXPECT_EQ(parcial, std::vector<std::string>(esperado.begin(), esperado.begin() + 2));
            }
        }
    }
}

TEST(LeituraReversa, ArquivoQueEncolheNaoSeLe) {
    std::string caminho = pastaDoTeste() + "/encolhe.log";
    escreverArquivo(caminho, std::string(100, 'x') + "\n" + std::string(100, 'y') + "\n");
    FILE* f = fopen(caminho.c_str(), "rb");
    char bloco[64];
    Coleta c = {{}, 0};
    // The size taken before the client cut its log: the blocks are not there any more.
    EXPECT_EQ(percorrerDeTras(f, 5000, bloco, sizeof bloco, coletar, &c), -1);
    fclose(f);
}

// The windows' result of one cut.
struct Janelas {
    int64_t quantidade, pivo30, pivo2, pivo8;
};

TEST(CorteLogLinesValidacoes, JanelasAninhadas) {
    // Newest first: three lines inside 18000 s, one between 18000 and 72000 s, two
    // more inside 72000 s, then lines older than 288000 s. The line that closes a
    // window still counts in the wider ones, and each wider window holds the narrower.
    // Each line an attempt of a server of its own, so that the counts tell in which
    // windows each line was kept.
    std::string caminho = pastaDoTeste() + "/saida.log";
    escreverArquivo(caminho, textoLogCliente({{300200, "s_connect: L9"},
                                              {300100, "s_connect: L8"},
                                              {300000, "s_connect: L7 fecha a janela do meio e a longa"},
                                              {20200, "s_connect: L6"},
                                              {20100, "s_connect: L5"},
                                              {20000, "s_connect: L4 fecha a janela curta"},
                                              {300, "s_connect: L3"},
                                              {200, "s_connect: L2"},
                                              {100, "s_connect: L1"}}));
    const char* servidores[] = {"L1", "L2", "L3", "L4", "L5", "L6", "L7", "L8", "L9"};
    StructCorteLog* corte = corteLogLinesValidacoes(caminho.c_str(), servidores, 9);
    ASSERT_NE(corte, nullptr);
    ASSERT_NE(corte->contagens, nullptr);
    ASSERT_EQ(corte->quantidadeLinhas, 6);
    for (int i = 0; i < 9; i++) {
        SCOPED_TRACE(servidores[i]);
        const ContagemDoServidor* s = acharServidor(corte->contagens, servidores[i]);
        ASSERT_NE(s, nullptr);
        std::vector<int> esperado = i < 3 ? std::vector<int>{1, 1, 1} : i < 6 ? std::vector<int>{0, 1, 1} : std::vector<int>{0, 0, 0};
        EXPECT_EQ(std::vector<int>(s->tentativas, s->tentativas + 3), esperado);
        EXPECT_EQ(std::vector<int>(s->conectadas, s->conectadas + 3), (std::vector<int>{0, 0, 0}));
    }
    EXPECT_EQ(corte->pivo30, 3);
    EXPECT_EQ(corte->pivo2, 6);
    EXPECT_EQ(corte->pivo8, 6);
    EXPECT_STREQ(corte->arquivo, caminho.c_str());
    EXPECT_EQ(contarNoLogDados("[INFO] processarLinha() - Linha 167 # tentou adicionar ao pivo\n"), 3);
    EXPECT_EQ(contarNoLogDados("[INFO] corteLogLinesValidacoes() - Linha 258 # break\n"), 1);
    EXPECT_EQ(contarNoLogDados("[INFO] corteLogLinesValidacoes() - Linha 281 # quantidade de linhas 6\n"), 1);
    EXPECT_EQ(contarNoLogDados("[INFO] corteLogLinesValidacoes() - Linha 282 # pivo 8 6\n"), 1);
    EXPECT_EQ(contarNoLogDados("[INFO] corteLogLinesValidacoes() - Linha 283 # pivo 2 6\n"), 1);
    EXPECT_EQ(contarNoLogDados("[INFO] corteLogLinesValidacoes() - Linha 284 # pivo 30 3\n"), 1);
    EXPECT_EQ(contarNoLogDados("[INFO] corteLogLinesValidacoes() - Linha 227 # O valor de length: " +
                               std::to_string(lerArquivo(caminho).size()) + "\n"),
              1);
    liberarCorteLog(corte);
}

TEST(CorteLogLinesValidacoes, ContagensDasJanelas) {
    struct Caso {
        const char* nome;
        std::vector<int64_t> idades;  // newest first
        Janelas esperado;
        bool quebra;
    } casos[] = {
        {"todas na janela curta", {10, 20, 30, 40}, {4, 4, 4, 4}, false},
        {"a que fecha a curta conta nas outras", {10, 20, 20000}, {3, 2, 3, 3}, false},
        {"curta e do meio", {10, 20000, 20100}, {3, 1, 3, 3}, false},
        {"tres janelas ate o inicio", {10, 20000, 20100, 100000, 100100, 100200}, {6, 1, 3, 6}, false},
        {"primeira ja fora da curta", {20000, 20100}, {2, 0, 2, 2}, false},
        {"primeira ja fora de tudo", {300000, 300100, 300200, 10}, {0, 0, 0, 0}, true},
        // Back from a long weekend: the last hour, then lines four days old.
        {"lacuna de dias", {60, 120, 180, 345600, 345700}, {3, 3, 3, 3}, true},
        // The same with the older lines 36 hours back: they count only in the longest.
        {"lacuna de 36 horas", {60, 120, 129600, 129700}, {4, 2, 2, 4}, false},
        // Dated ahead of the clock (it went back): the newest of all, in every window.
        {"adiantadas contam em todas", {-30000, 10, -400000, 20}, {4, 4, 4, 4}, false},
        {"arquivo vazio de datas", {}, {0, 0, 0, 0}, false},
    };
    std::string caminho = pastaDoTeste() + "/saida.log";
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        Linhas linhas;
        for (auto it = c.idades.rbegin(); it != c.idades.rend(); ++it) linhas.push_back({*it, "linha"});
        escreverArquivo(caminho, textoLogCliente(linhas));
        int quebras = contarNoLogDados("# break\n");
        StructCorteLog* corte = corteLogLinesValidacoes(caminho.c_str(), nullptr, 0);
        ASSERT_NE(corte, nullptr);
        EXPECT_EQ(corte->quantidadeLinhas, c.esperado.quantidade);
        EXPECT_EQ(corte->pivo30, c.esperado.pivo30);
        EXPECT_EQ(corte->pivo2, c.esperado.pivo2);
        EXPECT_EQ(corte->pivo8, c.esperado.pivo8);
        EXPECT_EQ(contarNoLogDados("# break\n"), quebras + (c.quebra ? 1 : 0));
        liberarCorteLog(corte);
    }
}

// Each dated line counts in every window that holds its age (now minus its time),
// whatever the lines around it: a clock set wrong for a while and then right leaves
// the file's dates out of order. A line dated ahead of this clock is the newest of
// all and counts in every window. The walk stops at the first line older than the
// longest window, or, among lines dated ahead, at one that much older than the
// newest of their run (a PDV whose clock is behind its whole log).
TEST(CorteLogLinesValidacoes, CadaLinhaNasJanelasDaSuaIdade) {
    const int64_t ATRASO = 1440000;  // a PDV clock 400 h behind its log
    struct Linha {
        int64_t idade;  // seconds before now; negative: dated ahead of the clock
        bool conectou;  // an attempt of srv, and whether it connected
    };
    struct Caso {
        const char* nome;
        std::vector<Linha> linhas;  // newest first, as the walk meets them
        Janelas esperado;
        std::vector<int> tentativas, conectadas;  // srv in the 5 h, 20 h and 80 h windows
        bool quebra;
        int64_t adiantadas, segundosAdiante;
    } casos[] = {
        // Nothing out of place: the figures of a plain log.
        {"log normal", {{60, true}, {3600, false}, {30000, true}, {100000, false}, {300000, true}, {10, true}},
         {4, 2, 3, 4}, {2, 3, 4}, {1, 2, 2}, true, 0, 0},
        // The clock went 30 h back for a moment, then was set right: its line is older
        // than 20 h, and the failures written before it are still within 2 h.
        {"relogio errado e acertado, falhas antes", {{60, false}, {108000, false}, {1800, false}, {3600, false}, {7200, false}},
         {5, 4, 4, 5}, {4, 4, 5}, {0, 0, 0}, false, 0, 0},
        {"relogio errado e acertado, sucessos antes", {{60, false}, {108000, true}, {1800, true}, {3600, true}, {30000, true}},
         {5, 3, 4, 5}, {3, 4, 5}, {2, 3, 4}, false, 0, 0},
        // Lines 8 and 10 h ahead of the clock (it was set back): the newest of all.
        {"adiantadas de 5 a 20 h", {{-36000, false}, {-30000, false}, {60, true}, {30000, true}, {100000, true}},
         {5, 3, 4, 5}, {3, 4, 5}, {1, 2, 3}, false, 2, 36000},
        {"adiantadas soltas entre as certas", {{20, true}, {-400000, false}, {10, true}, {-30000, false}},
         {4, 4, 4, 4}, {4, 4, 4}, {2, 2, 2}, false, 2, 400000},
        // Every line ahead: the lines of the 80 h before the newest count, as if the
        // clock were right; the walk ends there, not at the start of the file.
        {"relogio do PDV atras do log inteiro",
         {{-ATRASO, false}, {-ATRASO + 3600, false}, {-ATRASO + 50000, true}, {-ATRASO + 288100, true}, {-ATRASO + 300000, true}},
         {3, 3, 3, 3}, {3, 3, 3}, {1, 1, 1}, true, 3, ATRASO},
    };
    std::string caminho = pastaDoTeste() + "/saida.log";
    const char* servidores[] = {"srv"};
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        Linhas linhas;
        for (auto it = c.linhas.rbegin(); it != c.linhas.rend(); ++it)
            linhas.push_back({it->idade, it->conectou ? "s_connect: connected srv" : "s_connect: srv falhou"});
        escreverArquivo(caminho, textoLogCliente(linhas));
        int quebras = contarNoLogDados("# break\n");
        StructCorteLog* corte = corteLogLinesValidacoes(caminho.c_str(), servidores, 1);
        ASSERT_NE(corte, nullptr);
        ASSERT_NE(corte->contagens, nullptr);
        EXPECT_EQ(corte->quantidadeLinhas, c.esperado.quantidade);
        EXPECT_EQ(corte->pivo30, c.esperado.pivo30);
        EXPECT_EQ(corte->pivo2, c.esperado.pivo2);
        EXPECT_EQ(corte->pivo8, c.esperado.pivo8);
        const ContagemDoServidor* s = acharServidor(corte->contagens, "srv");
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(std::vector<int>(s->tentativas, s->tentativas + 3), c.tentativas);
        EXPECT_EQ(std::vector<int>(s->conectadas, s->conectadas + 3), c.conectadas);
        EXPECT_EQ(contarNoLogDados("# break\n"), quebras + (c.quebra ? 1 : 0));
        EXPECT_EQ(corte->adiantadas, c.adiantadas);
        EXPECT_EQ(corte->segundosAdiante, c.segundosAdiante);
        liberarCorteLog(corte);
    }
}

TEST(CortarLog, Linhas) {
    int64_t agora = (int64_t)time(nullptr);
    auto d = [agora](int64_t s) { return dataLog(s, false, agora); };
    auto log = [agora](const Linhas& l, const std::string& fim = "\n") { return textoLogCliente(l, fim, false, agora); };
    std::string h = d(0);
    struct Caso {
        const char* nome;
        std::string texto;
        std::vector<std::string> esperadas;  // after their leading line feed
    } casos[] = {
        {"dez minutos atras", log({{600, "conectado"}}), {d(600) + " conectado"}},
        {"vinte e vinte e um bytes", "cabecalho\n" + h + "x\n" + h + " x\n" + h + "\n", {h + " x"}},
        {"primeira linha nunca", h + " primeira\n" + h + " segunda\n", {h + " segunda"}},
        {"uma linha so", h + " unica\n", {}},
        {"uma linha so sem fim", h + " unica", {}},
        {"ultima sem fim de linha", "cab\n" + h + " a\n" + h + " b", {h + " b", h + " a"}},
        {"CR LF", log({{5, "um"}, {4, "dois"}}, "\r\n"),
         {d(4) + " dois\r", d(5) + " um\r"}},
        {"futura passa, a mais velha para",
         log({{200, "dentro mas antes da velha"}, {300000, "velha"}, {100, "a"}, {-300000, "futura"}, {50, "b"}}),
         {d(50) + " b", d(100) + " a"}},
        {"data que nao converte", "cab\n" + h + " a\nlixo sem data nenhuma aqui\n" + h + " b\n", {h + " b", h + " a"}},
        {"limite da janela", log({{259300, "fora"}, {259100, "dentro"}}), {d(259100) + " dentro"}},
        {"vazio", "", {}},
        {"so fins de linha", "\n\n\n\r\n", {}},
    };
    std::string caminho = pastaDoTeste() + "/saida.log";
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        escreverArquivo(caminho, c.texto);
        StructCorteLog* corte = cortarLog(caminho.c_str(), compararDataFormatoLog, 72.0f);
        ASSERT_NE(corte, nullptr);
        std::vector<std::string> esperadas;
        for (const std::string& e : c.esperadas) esperadas.push_back("\n" + e);
        EXPECT_EQ(linhasDoCorte(corte), esperadas);
        EXPECT_EQ(corte->pivo8 + corte->pivo2 + corte->pivo30, 0);
        EXPECT_EQ(contarNoLogDados("[INFO] cortarLog() - Linha 138 # quantidade de linhas " +
                                   std::to_string(esperadas.size()) + "\n"),
                  1);
        liberarCorteLog(corte);
        // Each case its own data log, so that its counts stand alone.
        platRemoverArquivo("logs\\vexdiagnose.data");
    }
}

TEST(CortarLog, DatasLidasNoLugarComoOComparadorAsLe) {
    // The cut reads each timestamp in place and reuses the hour of the line before when
    // its date and hour bytes are the same: it must keep exactly what the comparison
    // of each line's own timestamp text keeps, the walk stopping at the first older line.
    int64_t agora = (int64_t)time(nullptr);
    auto d = [agora](int64_t s) { return dataLog(s, false, agora); };
    std::string fora = d(259300);
    // A line inside the window of another hour (or date) than the line just outside it.
    int64_t dentro = 259150;
    while (d(dentro).compare(0, 13, fora, 0, 13) == 0) dentro -= 60;
    auto trocar = [](std::string t, size_t posicao, const std::string& por) { return t.replace(posicao, por.size(), por); };
    auto semZeros = [](const std::string& t) {
        std::string r;
        for (size_t i = 0; i < t.size(); i++)
            if (!(t[i] == '0' && i > 0 && (t[i - 1] == '.' || t[i - 1] == ' ' || t[i - 1] == ':'))) r += t[i];
        return r;
    };
    // Oldest first, as the file holds them.
    std::vector<std::string> datas = {
        d(400000),
        fora + " fora, logo depois de uma hora dentro",
        d(dentro) + " dentro, outra hora",
        trocar(d(259100), 14, "75") + " minutos demais: a hora seguinte",
        trocar(d(259100), 17, "99") + " segundos demais",
        d(200000) + "7 um digito a mais depois dos segundos",
        " " + d(150000) + " espaco na frente: os segundos cortados",
        d(3700),
        d(3500),
        trocar(d(3500), 11, "24") + " hora 24",
        semZeros(d(500)) + " sem zeros na frente dos campos",
        d(100) + "\r",
        d(90),
    };
    // The digit after the seconds lies beyond the timestamp: read, it would bring the
    // line that closes the window back inside.
    int64_t foraComDigito = 259300;
    while (d(foraComDigito).compare(17, 2, "20") < 0) foraComDigito++;
    std::vector<std::string> datasComDigito = {d(foraComDigito) + "9 fora", d(1000)};
    std::string caminho = pastaDoTeste() + "/saida.log";
    for (const std::vector<std::string>* caso : {&datas, &datasComDigito}) {
        std::string texto = "cabecalho\n";
        for (const std::string& t : *caso) texto += t + " linha com texto\n";
        std::vector<std::string> esperadas;
        for (auto it = caso->rbegin(); it != caso->rend(); ++it) {
            std::string linha = "\n" + *it + " linha com texto";
            int r = compararDataFormatoLog(linha.substr(0, 20).c_str(), 72.0f * 3600.0f);
            if (r == DATA_NA_JANELA) esperadas.push_back(linha);
            if (r == DATA_ANTIGA) break;
        }
        ASSERT_GE(esperadas.size(), caso == &datas ? 4u : 1u);
        escreverArquivo(caminho, texto);
        StructCorteLog* corte = cortarLog(caminho.c_str(), compararDataFormatoLog, 72.0f);
        ASSERT_NE(corte, nullptr);
        EXPECT_EQ(linhasDoCorte(corte), esperadas);
        liberarCorteLog(corte);
    }
}

TEST(CortarLog, DataQueNaoConverteNoLogDeSaidaENoDump) {
    std::string caminho = pastaDoTeste() + "/saida.log";
    escreverArquivo(caminho, "cab\n" + dataLog(10) + " a\nlixo sem data nenhuma aqui\n");
    StructCorteLog* corte = cortarLog(caminho.c_str(), compararDataFormatoLog, 72.0f);
    ASSERT_NE(corte, nullptr);
    EXPECT_EQ(corte->quantidadeLinhas, 1);
    EXPECT_EQ(contarNoLogDados("[ERROR] compararDataFormatoLog() - Linha 280 # Erro ao converter data fornecida\n"), 1);
    liberarCorteLog(corte);

    std::string dump = pastaDoTeste() + "/dump.log";
    int64_t agora = (int64_t)time(nullptr);
    escreverArquivo(dump, textoLogCliente({{300000, "velha"}, {60, "dump a"}, {30, "dump b"}}, "\r\n", true, agora) +
                              "lixo sem data nenhuma aqui\r\n");
    testing::internal::CaptureStdout();
    corte = cortarLog(dump.c_str(), compararDataFormatoDump, 72.0f);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Erro ao converter data fornecida\n");
    ASSERT_NE(corte, nullptr);
    EXPECT_EQ(linhasDoCorte(corte), (std::vector<std::string>{"\n" + dataLog(30, true, agora) + " dump b\r",
                                                              "\n" + dataLog(60, true, agora) + " dump a\r"}));
    liberarCorteLog(corte);
}

TEST(CortarLog, NulosNaoEscondemORestoDoArquivo) {
    std::string h = dataLog(0);
    std::string t = "cab\n" + h + " antes\n" + std::string(300, '\0') + "\n" + h + std::string(" de\0pois\n", 9) +
                    std::string(2, '\0') + h + " nulos na frente\n" + std::string(5000, '\0');
    std::string caminho = pastaDoTeste() + "/saida.log";
    escreverArquivo(caminho, t);
    StructCorteLog* corte = cortarLog(caminho.c_str(), compararDataFormatoLog, 72.0f);
    ASSERT_NE(corte, nullptr);
    EXPECT_EQ(linhasDoCorte(corte),
              (std::vector<std::string>{"\n" + h + " nulos na frente", "\n" + h + " depois", "\n" + h + " antes"}));
    EXPECT_EQ(contarNoLogDados("[INFO] cortarLog() - Linha 101 # O valor de length: " + std::to_string(t.size()) + "\n"),
              1);
    // The runs of NULs were examined as lines without a date.
    EXPECT_EQ(contarNoLogDados("Erro ao converter data fornecida"), 2);
    liberarCorteLog(corte);
}

static void guardarLinha(const PedacoDeLinha* linha, void* contexto) {
    std::vector<char> copia(tamanhoDoPedaco(linha));
    char* fim = copiarPedaco(linha, copia.data());
    ((std::vector<std::string>*)contexto)->push_back("\n" + std::string(copia.data(), fim));
}

TEST(CortarLogPorLinha, AsLinhasDoCorteSemRegistro) {
    // The extracts' walk hands, in the same order, the lines cortarLog keeps, with the
    // same log lines; nothing is kept.
    int64_t agora = (int64_t)time(nullptr);
    std::string h = dataLog(0, false, agora);
    std::string caminho = pastaDoTeste() + "/saida.log";
    const std::string textos[] = {
        "cab\n" + h + " antes\n" + std::string(300, '\0') + "\n" + h + std::string(" de\0pois\r\n", 10) +
            std::string(2, '\0') + h + " nulos na frente\n" + std::string(5000, '\0'),
        textoLogCliente({{300000, "velha"}, {60, "a"}, {30, "b"}}, "\r\n", false, agora) + "lixo sem data nenhuma aqui\n",
        "",
    };
    for (const std::string& t : textos) {
        escreverArquivo(caminho, t);
        platRemoverArquivo("logs\\vexdiagnose.data");
        StructCorteLog* corte = cortarLog(caminho.c_str(), compararDataFormatoLog, 72.0f);
        ASSERT_NE(corte, nullptr);
        std::vector<std::string> esperadas = linhasDoCorte(corte);
        liberarCorteLog(corte);
        std::vector<std::string> dadosDoCorte = linhasLogDados();
        platRemoverArquivo("logs\\vexdiagnose.data");
        std::vector<std::string> entregues;
        EXPECT_EQ(cortarLogPorLinha(caminho.c_str(), compararDataFormatoLog, 72.0f, guardarLinha, &entregues),
                  (int64_t)esperadas.size());
        EXPECT_EQ(entregues, esperadas);
        std::vector<std::string> dados = linhasLogDados();
        ASSERT_EQ(dados.size(), dadosDoCorte.size());
        // Their times apart, the same entries.
        for (size_t i = 0; i < dados.size(); i++)
            EXPECT_EQ(dados[i].substr(dados[i].find(" [")), dadosDoCorte[i].substr(dadosDoCorte[i].find(" [")));
    }
    std::vector<std::string> nenhuma;
    EXPECT_EQ(cortarLogPorLinha("nao\\existe.log", compararDataFormatoLog, 72.0f, guardarLinha, &nenhuma), -1);
    EXPECT_EQ(contarNoLogDados("[ERROR] cortarLog() - Linha 58 # Não foi possível abrir o arquivo\n"), 1);
}

TEST(CortarLog, ArquivoAlemDos4GB) {
    // A sparse file: 4.5 GB of NULs, then dated lines. Both walks stop at old lines,
    // so only the end is read, at offsets beyond 32 bits.
    std::string caminho = pastaDoTeste() + "/grande.log";
    const int64_t vazio = 4500LL * 1000 * 1000;
    int64_t agora = (int64_t)time(nullptr);
    std::string cauda = textoLogCliente(
        {{300200, "velha 3"}, {300100, "velha 2"}, {300000, "velha 1"}, {100, "recente a"}, {50, "recente b"}}, "\n",
        false, agora);
    int fd = open(caminho.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(pwrite(fd, cauda.data(), cauda.size(), (off_t)vazio), (ssize_t)cauda.size());
    close(fd);
    std::vector<std::string> recentes = {"\n" + dataLog(50, false, agora) + " recente b",
                                         "\n" + dataLog(100, false, agora) + " recente a"};
    StructCorteLog* corte = cortarLog(caminho.c_str(), compararDataFormatoLog, 72.0f);
    ASSERT_NE(corte, nullptr);
    EXPECT_EQ(linhasDoCorte(corte), recentes);
    EXPECT_EQ(contarNoLogDados("# O valor de length: " + std::to_string(vazio + (int64_t)cauda.size()) + "\n"), 1);
    liberarCorteLog(corte);

    corte = corteLogLinesValidacoes(caminho.c_str(), nullptr, 0);
    ASSERT_NE(corte, nullptr);
    EXPECT_EQ(corte->quantidadeLinhas, 2);
    EXPECT_EQ(corte->pivo30, 2);
    EXPECT_EQ(contarNoLogDados("# break\n"), 1);
    liberarCorteLog(corte);
}

TEST(CortarLog, NulosAteOInicio) {
    // Nothing stops the walk before the start: 64 MB of NULs are read through
    // without a line of their own.
    std::string caminho = pastaDoTeste() + "/nulos.log";
    int64_t agora = (int64_t)time(nullptr);
    std::string cauda = "\n" + textoLogCliente({{100, "a"}}, "\n", false, agora);
    int fd = open(caminho.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(pwrite(fd, cauda.data(), cauda.size(), (off_t)(64 << 20)), (ssize_t)cauda.size());
    close(fd);
    StructCorteLog* corte = corteLogLinesValidacoes(caminho.c_str(), nullptr, 0);
    ASSERT_NE(corte, nullptr);
    EXPECT_EQ(corte->quantidadeLinhas, 1);
    EXPECT_EQ(corte->pivo8, 1);
    liberarCorteLog(corte);
}

static void contarEntregue(const PedacoDeLinha*, void* contexto) { (*(int64_t*)contexto)++; }

TEST(Cortes, SoOCorteQueGuardaParaNoLimite) {
    // One line more than cortarLog's record holds, all of them inside every window.
    std::string h = dataLog(0);
    std::string t = "cab\n";
    t.reserve((size_t)(MAX_LINHAS_CORTE + 2) * 28);
    for (int64_t i = 0; i <= MAX_LINHAS_CORTE; i++) t += h + " n" + std::to_string(i % 10) + "\n";
    std::string caminho = pastaDoTeste() + "/cheio.log";
    escreverArquivo(caminho, t);
    t.clear();
    StructCorteLog* corte = cortarLog(caminho.c_str(), compararDataFormatoLog, 72.0f);
    ASSERT_NE(corte, nullptr);
    EXPECT_EQ(corte->quantidadeLinhas, MAX_LINHAS_CORTE);
    EXPECT_EQ(contarNoLogDados("[WARNING] cortarLog() - Linha 120 # limite de 1000000 linhas do corte atingido"), 1);
    liberarCorteLog(corte);
    // The extract's walk and the validation cut keep no line: they follow the window
    // past the record's slots, and nothing says a limit was met.
    int64_t entregues = 0;
    EXPECT_EQ(cortarLogPorLinha(caminho.c_str(), compararDataFormatoLog, 72.0f, contarEntregue, &entregues),
              MAX_LINHAS_CORTE + 1);
    EXPECT_EQ(entregues, MAX_LINHAS_CORTE + 1);
    corte = corteLogLinesValidacoes(caminho.c_str(), nullptr, 0);
    ASSERT_NE(corte, nullptr);
    EXPECT_EQ(corte->quantidadeLinhas, MAX_LINHAS_CORTE + 1);
    EXPECT_EQ(corte->pivo30, MAX_LINHAS_CORTE + 1);
    EXPECT_EQ(corte->pivo2, MAX_LINHAS_CORTE + 1);
    EXPECT_EQ(corte->pivo8, MAX_LINHAS_CORTE + 1);
    EXPECT_EQ(contarNoLogDados("limite de"), 1);
    liberarCorteLog(corte);
}

TEST(Cortes, DatasQueNaoConvertemContadasNumaLinha) {
    // Lines dated with "-" among dated ones, sends all: each walk tells the first ten
    // as it always told each, then one line with the count and the newest and oldest
    // of them by line number from the end (a short last line counted too, as tail
    // counts); the dated lines count as before and the undated ones nowhere.
    const std::string envio = " sent to socket, sent to TLS, 0 byte(s)";
    int64_t agora = (int64_t)time(nullptr);
    struct Caso {
        int semData;               // undated lines, every other one back from the newest
        bool formaDump;
        const char* resumo;        // the summary's text after its function and line
    } casos[] = {
        {25, false, "linhas com data que não converte: 25 (avisadas as 10 primeiras); da linha 3 à linha 51, contadas do "
                    "fim do arquivo\n"},
        {3, false, "linhas com data que não converte: 3 (avisadas as 3 primeiras); da linha 3 à linha 7, contadas do "
                   "fim do arquivo\n"},
        {25, true, "linhas com data que não converte: 25 (avisadas as 10 primeiras); da linha 3 à linha 51, contadas do "
                   "fim do arquivo\n"},
    };
    std::string caminho = pastaDoTeste() + "/sem_data.log";
    for (const Caso& c : casos) {
        SCOPED_TRACE(std::to_string(c.semData) + (c.formaDump ? " dump" : " saida"));
        // Sixty lines after the header, oldest first; the undated ones at the newest
        // even indexes (none below 10), counted from the end as 61 - index with the
        // short last line.
        std::string t = "cab\n";
        int datadas = 0;
        for (int i = 0; i < 60; i++) {
            int64_t idade = 600 - i * 10;
            bool semData = i >= 10 && i % 2 == 0 && (60 - i) / 2 <= c.semData;
            std::string data = dataLog(idade, c.formaDump, agora);
            if (semData) {
                for (char& ch : data)
                    if (ch == '.' || ch == '/') ch = '-';
            } else {
                datadas++;
            }
            t += data + envio + "\n";
        }
        t += "ok\n";
        escreverArquivo(caminho, t);
        ComparadorDeData comparar = c.formaDump ? compararDataFormatoDump : compararDataFormatoLog;
        const std::string erro = "[ERROR] compararDataFormatoLog() - Linha 280 # Erro ao converter data fornecida\n";
        const int avisadas = c.semData < 10 ? c.semData : 10;

        // The extract's walk: the dump's entries go to the standard output, as always.
        platRemoverArquivo("logs\\vexdiagnose.data");
        int64_t entregues = 0;
        testing::internal::CaptureStdout();
        EXPECT_EQ(cortarLogPorLinha(caminho.c_str(), comparar, 72.0f, contarEntregue, &entregues), datadas);
        std::string saida = testing::internal::GetCapturedStdout();
        std::string avisosDump;
        for (int i = 0; c.formaDump && i < avisadas; i++) avisosDump += "Erro ao converter data fornecida\n";
        EXPECT_EQ(saida, avisosDump);
        EXPECT_EQ(contarNoLogDados(erro), c.formaDump ? 0 : avisadas);
        EXPECT_EQ(contarNoLogDados("[WARNING] cortarLog() - Linha 139 # " + std::string(c.resumo)), 1);
        EXPECT_EQ(contarNoLogDados("não converte"), 1);
        if (c.formaDump) continue;

        // The validation cut, with its counts.
        platRemoverArquivo("logs\\vexdiagnose.data");
        const char* servidores[] = {"srv1"};
        StructCorteLog* corte = corteLogLinesValidacoes(caminho.c_str(), servidores, 1);
        ASSERT_NE(corte, nullptr);
        EXPECT_EQ(corte->pivo30, datadas);
        EXPECT_EQ(corte->pivo8, datadas);
        ASSERT_NE(corte->contagens, nullptr);
        for (int j = 0; j < 3; j++) {
            EXPECT_EQ(corte->contagens->envios[j], datadas) << j;
            EXPECT_EQ(corte->contagens->inteiros[j], datadas) << j;
        }
        liberarCorteLog(corte);
        EXPECT_EQ(contarNoLogDados(erro), avisadas);
        EXPECT_EQ(contarNoLogDados("[WARNING] corteLogLinesValidacoes() - Linha 286 # " + std::string(c.resumo)), 1);
        EXPECT_EQ(contarNoLogDados("não converte"), 1);
    }
}

TEST(Cortes, ArquivoQueNaoAbre) {
    EXPECT_EQ(cortarLog("nao\\existe.log", compararDataFormatoLog, 72.0f), nullptr);
    EXPECT_EQ(contarNoLogDados("[ERROR] cortarLog() - Linha 58 # Não foi possível abrir o arquivo\n"), 1);
    EXPECT_EQ(corteLogLinesValidacoes("nao\\existe.log", nullptr, 0), nullptr);
    EXPECT_EQ(contarNoLogDados("[ERROR] corteLogLinesValidacoes() - Linha 184 # Não foi possível abrir o arquivo\n"),
              1);
}

TEST(Cortes, SemMemoria) {
    std::string caminho = pastaDoTeste() + "/saida.log";
    int64_t agora = (int64_t)time(nullptr);
    escreverArquivo(caminho, textoLogCliente({{30, "a"}, {20, "unica-de-33"}, {10, "b"}}, "\n", false, agora));
    // The counts of the validation cut: its windows are still there, with no counts.
    falharAlocacoes([](size_t, size_t tamanho) { return tamanho == sizeof(ContagensDasTaxas); });
    StructCorteLog* corte = corteLogLinesValidacoes(caminho.c_str(), nullptr, 0);
    restaurarChamadas();
    ASSERT_NE(corte, nullptr);
    EXPECT_EQ(corte->contagens, nullptr);
    EXPECT_EQ(corte->quantidadeLinhas, 3);
    EXPECT_EQ(corte->pivo30, 3);
    liberarCorteLog(corte);

    // The kept lines' blocks, taken for the two newest lines: those two cannot be
    // held, the oldest takes a block of its own. The first failure is told in its two
    // lines, the others only counted, and the count told once at the end.
    static int feitas;
    feitas = 0;
    falharAlocacoes([](size_t, size_t tamanho) { return tamanho == TAMANHO_BLOCO_LINHAS && feitas++ < 2; });
    corte = cortarLog(caminho.c_str(), compararDataFormatoLog, 72.0f);
    restaurarChamadas();
    ASSERT_NE(corte, nullptr);
    EXPECT_EQ(linhasDoCorte(corte), (std::vector<std::string>{"\n" + dataLog(30, false, agora) + " a"}));
    EXPECT_EQ(contarNoLogDados("[ERROR] extract_content() - Linha 515 # Falha ao alocar memória\n"), 1);
    EXPECT_EQ(contarNoLogDados("[WARNING] free_s() - Linha 9 # tentou desalocar um ponteiro nulo\n"), 1);
    EXPECT_EQ(contarNoLogDados("[WARNING] cortarLog() - Linha 137 # linhas do log deixadas de fora por falta de "
                               "memória: 2; o corte tem só as demais\n"),
              1);
    liberarCorteLog(corte);

    // The record.
    falharAlocacoes([](size_t, size_t tamanho) { return tamanho == sizeof(StructCorteLog); });
    EXPECT_EQ(corteLogLinesValidacoes(caminho.c_str(), nullptr, 0), nullptr);
    restaurarChamadas();
    EXPECT_EQ(contarNoLogDados("[ERROR] logME() - Linha 284 # falha ao alocar memoria\n"), 1);

    // The path's copy: the record has no path and is never found in the cache again.
    static size_t tamanhoCaminho;
    tamanhoCaminho = caminho.size() + 1;
    falharAlocacoes([](size_t, size_t tamanho) { return tamanho == tamanhoCaminho; });
    StructCorteLog* semNome = getCorteLogLinesValidacoes(caminho.c_str());
    restaurarChamadas();
    ASSERT_NE(semNome, nullptr);
    EXPECT_EQ(semNome->arquivo, nullptr);
    EXPECT_EQ(contarNoLogDados("[ERROR] mallocString() - Linha 81 # Erro: Falha ao alocar memória.\n"), 1);
    StructCorteLog* denovo = getCorteLogLinesValidacoes(caminho.c_str());
    ASSERT_NE(denovo, nullptr);
    EXPECT_STREQ(denovo->arquivo, caminho.c_str());
    EXPECT_EQ(getCorteLogLinesValidacoes(caminho.c_str()), denovo);
}

TEST(GetCorteLogLinesValidacoes, UmCortePorCaminho) {
    std::string a = pastaDoTeste() + "/a.log", b = pastaDoTeste() + "/b.log";
    escreverArquivo(a, textoLogCliente({{30, "a1"}, {20, "a2"}}));
    escreverArquivo(b, textoLogCliente({{30, "b1"}}));
    EXPECT_EQ(getCorteLogLinesValidacoes("nao-existe.log"), nullptr);
    EXPECT_EQ(corteLogCache, nullptr);
    StructCorteLog* primeiro = getCorteLogLinesValidacoes(a.c_str());
    ASSERT_NE(primeiro, nullptr);
    EXPECT_EQ(corteLogCache, primeiro);
    // Read once: the file may even be gone.
    ASSERT_EQ(platRemoverArquivo(a.c_str()), 0);
    EXPECT_EQ(getCorteLogLinesValidacoes(a.c_str()), primeiro);
    EXPECT_EQ(primeiro->quantidadeLinhas, 2);
    EXPECT_EQ(contarNoLogDados("# O valor de length: "), 1);
    // Another path: a new cut replaces (and releases) the first.
    StructCorteLog* segundo = getCorteLogLinesValidacoes(b.c_str());
    ASSERT_NE(segundo, nullptr);
    EXPECT_EQ(corteLogCache, segundo);
    EXPECT_STREQ(segundo->arquivo, b.c_str());
    EXPECT_EQ(segundo->quantidadeLinhas, 1);
    // Forgotten, the same path is cut again.
    esquecerCorteLogCache();
    EXPECT_EQ(corteLogCache, nullptr);
    escreverArquivo(b, textoLogCliente({{30, "b1"}, {20, "b2"}}));
    StructCorteLog* terceiro = getCorteLogLinesValidacoes(b.c_str());
    ASSERT_NE(terceiro, nullptr);
    EXPECT_EQ(corteLogCache, terceiro);
    EXPECT_EQ(terceiro->quantidadeLinhas, 2);
    // The path is compared exactly.
    std::string outraGrafia = pastaDoTeste() + "/B.log";
    EXPECT_EQ(getCorteLogLinesValidacoes(outraGrafia.c_str()), nullptr);
    EXPECT_EQ(corteLogCache, nullptr);
}

TEST(ExtractContent, Limites) {
    const char* t = "abcdef";
    char* c = extract_content(t + 1, t + 4);
    ASSERT_NE(c, nullptr);
    EXPECT_STREQ(c, "bcd");
    free_s(c);
    c = extract_content(t, t);
    ASSERT_NE(c, nullptr);
    EXPECT_STREQ(c, "");
    free_s(c);
    EXPECT_EQ(extract_content(t + 3, t + 1), nullptr);
    EXPECT_EQ(extract_content(t, nullptr), nullptr);
    EXPECT_EQ(linhasLogDados().size(), 0u);
}
