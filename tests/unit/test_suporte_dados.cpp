/*
 * Writes log entries and text files to disk, reads them back through the line reader and the data
 * log reader, and compares what returns with what went in. lerDados joins the two readers: lines
 * come from the file in blocks, accepted entries go to one callback and the numbers of refused
 * lines to another. The refused numbers sit in a file-level vector that each lerDados call
 * empties, so a test must look at them before reading another file. The line reader is also tested
 * alone, where blank lines count as lines, while the log reader skips them.
 */
#include "platform/plataforma.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "apoio.h"
#include "log/log.h"
#include "suporte/leitura_dados.h"
#include "suporte/leitor_linhas.h"

// Owns copies of an entry's fields, so the results stay usable after lerDados has ended the reader
// and closed the file.
struct Lida {
    std::string hora, nivel, funcao, mensagem;
    int numeroNivel, linha;
};

// The contexto must be the vector that lerDados passes. Texts come as pointer and length, so they
// are copied by length and not up to a NUL. The initializer is positional: its order has to follow
// the fields of Lida.
static void guardar(const EntradaDados* e, void* contexto) {
    ((std::vector<Lida>*)contexto)
        ->push_back({std::string(e->hora, e->tamanhoHora), std::string(e->nomeNivel, e->tamanhoNivel),
                     std::string(e->funcao, e->tamanhoFuncao), std::string(e->mensagem, e->tamanhoMensagem),
                     e->nivel, e->linha});
}

// Holds the refused line numbers of the latest lerDados call, counted from 1.
static std::vector<int64_t> danificadas;
static void guardarDanificada(int64_t numero, void*) { danificadas.push_back(numero); }

// Uses EXPECT and a manual return because the ASSERT macros only work in functions returning void.
// The reader is ended before the file it reads from is closed.
static std::vector<Lida> lerDados(const char* caminho, ContagemDados* contagem) {
    std::vector<Lida> lidas;
    danificadas.clear();
    FILE* f = platAbrirArquivo(caminho, "rb");
    EXPECT_NE(f, nullptr);
    if (!f) return lidas;
    LeitorLinhas leitor;
    EXPECT_TRUE(iniciarLeitorLinhas(&leitor, lerBlocoDeArquivo, f));
    EXPECT_TRUE(lerLogDados(&leitor, guardar, guardarDanificada, &lidas, contagem));
    encerrarLeitorLinhas(&leitor);
    fclose(f);
    return lidas;
}

TEST(SuporteDados, EntradasDoProprioLoggerLidasDeVolta) {
    // Longer than one log line can keep. The prefix takes 43 bytes and the line feed 1, so 4094 -
    // 43 - 1 = 4050 of the 5000 come back.
    std::string longa(5000, 'x');
    struct Caso {
        int nivel;
        const char* funcao;
        int linha;
        std::string mensagem;
        std::string lida;  // what comes back
    } casos[] = {
        {NIVEL_INFO, "argumentCheck", 293, "SILENTE MODE LIGADO", "SILENTE MODE LIGADO"},
        {NIVEL_ERROR, "getCrypto", 62, "Arquivo C:\\x\\crypto.txt está vazio", "Arquivo C:\\x\\crypto.txt está vazio"},
        {NIVEL_SYSLOG, "syslog", 253, "<6>Dec 19 DIAGNOSE[42]: \"chk_tls\"", "<6>Dec 19 DIAGNOSE[42]: \"chk_tls\""},
        {NIVEL_WARNING, "free_s", 9, "", ""},
        // The separators of the line form inside the message do not confuse it.
        {NIVEL_INFO, "f", -7, "x() - Linha 3 # [ERROR] y\n{\n\t\"a\": 1\n}", "x() - Linha 3 # [ERROR] y\n{\n\t\"a\": 1\n}"},
        {NIVEL_LOG, "ação", 1, "ÇÉÜ é 😀", "ÇÉÜ é 😀"},
        // Cut by the logger: the line keeps 4094 bytes, its line feed included.
        {NIVEL_INFO, "longa", 5, longa, std::string(4094 - strlen("Dec 19 05:35:49 [INFO] longa() - Linha 5 # ") - 1, 'x')},
    };
    // The message goes through "%s", so its own characters are never taken as a format.
    for (const Caso& c : casos) logData(c.nivel, c.funcao, c.linha, "%s", c.mensagem.c_str());
    ContagemDados contagem;
    std::vector<Lida> lidas = lerDados(ARQUIVO_LOG_DATA, &contagem);
    // Must stop the test on a mismatch, since the loop below indexes casos by position in lidas.
    // It also needs a data log with no earlier entries.
    ASSERT_EQ(lidas.size(), sizeof casos / sizeof *casos);
    EXPECT_EQ(contagem.entradas, (int64_t)lidas.size());
    EXPECT_EQ(contagem.danificadas, 0);
    EXPECT_EQ(contagem.porNivel[NIVEL_INFO], 3);
    for (size_t i = 0; i < lidas.size(); i++) {
        const Caso& c = casos[i];
        SCOPED_TRACE(c.funcao);
        EXPECT_EQ(lidas[i].numeroNivel, c.nivel);
        EXPECT_EQ(lidas[i].nivel, nomesNiveis[c.nivel]);
        EXPECT_EQ(lidas[i].funcao, c.funcao);
        EXPECT_EQ(lidas[i].linha, c.linha);
        // Comparing inside EXPECT_TRUE keeps a failure from printing thousands of bytes; 80 are
        // enough to recognise the case.
        EXPECT_TRUE(lidas[i].mensagem == c.lida) << lidas[i].mensagem.substr(0, 80);
        EXPECT_EQ(lidas[i].hora.size(), 15u);
    }
}

// Encodes one plain line the way the data log stores it. The buffer allows 12 output bytes per
// input byte, plus one so that it is not empty for an empty line, and only the n bytes reported
// are kept.
static std::string embaralhar(const std::string& plano) {
    std::vector<char> saida(12 * plano.size() + 1);
    size_t n = embaralharLinhaLog(plano.data(), plano.size(), saida.data(), saida.size());
    return std::string(saida.data(), n);
}

TEST(SuporteDados, LinhasQueNaoSaoEntradas) {
    // The line feed here is encoded with the text and is part of a valid entry; the one that ends
    // the line in the file is added separately below.
    std::string boa = embaralhar("Dec 19 05:35:49 [INFO] f() - Linha 1 # ok\n");
    struct Caso {
        std::string linha;
        bool entrada;
    } casos[] = {
        {boa, true},
        {embaralhar("(null) [ERROR] f() - Linha 1 # sem hora\n"), true},
        {embaralhar("Dec 19 05:35:49 [INFO] f() - Linha 1 # sem fim de linha"), false},
        {embaralhar("Dec 19 05:35:49 [INFO] f() - Linha # sem numero\n"), false},
        {embaralhar("Dec 19 05:35:49 [info] f() - Linha 1 # nivel minusculo\n"), false},
        {embaralhar("Dec 19 05:35:49 INFO f() - Linha 1 # sem colchetes\n"), false},
        {embaralhar("connect=srv1:443\n"), false},
        {boa.substr(0, boa.size() / 2), false},  // cut by a crash
        {boa + "x", false},
        {"1/2/3", false},                       // numbers that make no text
        {"623/99999999999999999999/566", false},  // a field beyond 64 bits
    };
    std::string arquivo;
    for (const Caso& c : casos) arquivo += c.linha + "\n";
    arquivo += "\n   \n";  // blank lines are neither
    escreverArquivo("misturado.data", arquivo);
    ContagemDados contagem;
    std::vector<Lida> lidas = lerDados("misturado.data", &contagem);
    std::vector<int64_t> esperadas;
    int64_t boas = 0;
    for (size_t i = 0; i < sizeof casos / sizeof *casos; i++) {
        if (casos[i].entrada) boas++;
        else esperadas.push_back((int64_t)i + 1);
    }
    EXPECT_EQ(contagem.entradas, boas);
    EXPECT_EQ(danificadas, esperadas);
    EXPECT_FALSE(contagem.desistiu);

    // A file of nothing but other lines is given up on after a while.
    std::string texto;
    // No line here is an entry, so the damaged count must stop exactly at the limit instead of
    // covering the whole file.
    for (int i = 0; i < 1000; i++) texto += "uma linha qualquer\n";
    escreverArquivo("texto.txt", texto);
    lerDados("texto.txt", &contagem);
    EXPECT_TRUE(contagem.desistiu);
    EXPECT_EQ(contagem.danificadas, LINHAS_ATE_DESISTIR);
}

// Names match in any letter case but only in full, so "INF" and "INFOS" fail. A digit works as the
// level number up to 4, which makes "5" return -1.
TEST(SuporteDados, NivelPorNome) {
    struct Caso {
        const char* nome;
        int nivel;
    } casos[] = {{"INFO", 0}, {"warning", 1}, {"Error", 2}, {"LOG", 3}, {"syslog", 4}, {"3", 3},
                 {"5", -1},   {"DEBUG", -1},  {"", -1},     {"INF", -1}, {"INFOS", -1}};
    for (const Caso& c : casos) EXPECT_EQ(nivelPorNome(c.nome, strlen(c.nome)), c.nivel) << c.nome;
}

// Collects a file's lines as copies and checks that the reader's own line number ends equal to how
// many it returned. The cut count is taken out before the reader is ended.
static std::vector<std::string> linhasDoLeitor(const std::string& caminho, int64_t* cortadas) {
    std::vector<std::string> linhas;
    FILE* f = platAbrirArquivo(caminho.c_str(), "rb");
    EXPECT_NE(f, nullptr);
    LeitorLinhas leitor;
    EXPECT_TRUE(iniciarLeitorLinhas(&leitor, lerBlocoDeArquivo, f));
    const char* linha;
    size_t tamanho;
    while (proximaLinha(&leitor, &linha, &tamanho)) linhas.push_back(std::string(linha, tamanho));
    EXPECT_EQ(leitor.numero, (int64_t)linhas.size());
    *cortadas = leitor.linhasCortadas;
    encerrarLeitorLinhas(&leitor);
    fclose(f);
    return linhas;
}

TEST(SuporteDados, LeitorDeLinhasEmBlocos) {
    // With one byte less than this plus its line feed, the first line of "limite" fills exactly 1
    // MiB, so "yy" starts right on that boundary. The later line has 2 MiB and one byte, and the
    // last has no line feed.
    std::string mega(1024 * 1024, 'm');
    struct Caso {
        const char* nome;
        std::string conteudo;
        std::vector<std::string> linhas;
    } casos[] = {
        {"vazio", "", {}},
        {"simples", "a\nb\n", {"a", "b"}},
        {"sem fim", "a\nb", {"a", "b"}},
        {"cr lf", "a\r\nb\r\n\r\n", {"a", "b", ""}},
        {"cr no meio", "a\rb\n", {"a\rb"}},
        // Lines that cross the block boundary, and one longer than a block.
        {"limite", std::string(mega.size() - 1, 'x') + "\n" + "yy\n" + mega + mega + "z\nw",
         {std::string(mega.size() - 1, 'x'), "yy", mega + mega + "z", "w"}},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        escreverArquivo("linhas.txt", c.conteudo);
        // Starts at -1 so that the zero below has to come from the reader.
        int64_t cortadas = -1;
        std::vector<std::string> linhas = linhasDoLeitor("linhas.txt", &cortadas);
        EXPECT_EQ(cortadas, 0);
        ASSERT_EQ(linhas.size(), c.linhas.size());
        for (size_t i = 0; i < linhas.size(); i++) EXPECT_TRUE(linhas[i] == c.linhas[i]) << i;
    }
}

// The 5000 bytes past the maximum must be dropped, not returned as a further line: three lines
// come back, and "depois" is still whole after the cut one.
TEST(SuporteDados, LinhaLongaDemaisVemCortada) {
    std::string longa(TAMANHO_MAXIMO_LINHA + 5000, 'L');
    escreverArquivo("longa.txt", "antes\n" + longa + "\ndepois\n");
    int64_t cortadas = 0;
    std::vector<std::string> linhas = linhasDoLeitor("longa.txt", &cortadas);
    EXPECT_EQ(cortadas, 1);
    ASSERT_EQ(linhas.size(), 3u);
    EXPECT_EQ(linhas[0], "antes");
    EXPECT_EQ(linhas[1].size(), TAMANHO_MAXIMO_LINHA);
    EXPECT_EQ(linhas[2], "depois");
}
