// The three logs are bounded: a log turns into its old file (".1") before the line that
// would take it past its bound, one old file kept; and the support program reads the
// old file first and the log after it, as one log.
#include "platform/plataforma.h"
#include "platform/plat_diario.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "apoio.h"
#include "log/gravacao.h"
#include "log/log.h"
#include "suporte/leitor_linhas.h"

namespace {

const char* const NOME = "logs\\teste.log";
const char* const ANTIGO = "logs\\teste.log.1";
const char* const NATIVO = "logs/teste.log";
const char* const NATIVO_ANTIGO = "logs/teste.log.1";

std::string linha(char letra, size_t tamanho) { return std::string(tamanho - 1, letra) + "\n"; }

bool existe(const char* caminho) {
    struct stat st;
    return lstat(caminho, &st) == 0;
}

// Lines of the sizes given, against a model of the rule: a line that would take a
// non-empty log past the bound starts a new one, the full one becoming the old file and
// the old file before it dropped. Each file holds exactly the model's whole lines.
TEST(DiarioLimitado, GiraNaLinhaQuePassariaOLimiteSemPartirLinha) {
    const uint64_t LIMITE = 100;
    struct Caso {
        const char* nome;
        std::vector<size_t> tamanhos;
    } casos[] = {
        {"enche até o limite exato e só a próxima gira", {40, 60, 1}},
        {"a linha que passaria gira antes, inteira no novo", {60, 30, 11, 50}},
        {"várias voltas: só o último cheio fica como antigo", {90, 90, 90, 90, 5}},
        {"uma linha maior que o limite vai inteira num arquivo só", {10, 150, 10}},
        {"a primeira linha de um arquivo vazio nunca gira", {150, 150}},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        ASSERT_EQ(system("rm -rf logs && mkdir logs"), 0);
        PlatDiario diario = PLAT_DIARIO_LIMITADO(NOME, ANTIGO, LIMITE);
        std::string atual, antigo;
        bool girou = false;
        char letra = 'a';
        for (size_t tamanho : c.tamanhos) {
            std::string l = linha(letra++, tamanho);
            if (!atual.empty() && atual.size() + l.size() > LIMITE) {
                antigo = atual;
                atual.clear();
                girou = true;
            }
            atual += l;
            ASSERT_EQ(platAcrescentarAoDiario(&diario, l.data(), l.size()), 0);
            EXPECT_EQ(lerArquivo(NATIVO), atual);
            if (girou) {
                EXPECT_EQ(lerArquivo(NATIVO_ANTIGO), antigo);
            } else {
                EXPECT_FALSE(existe(NATIVO_ANTIGO));
            }
        }
        platFecharDiario(&diario);
        EXPECT_FALSE(existe("logs/teste.log.2"));
    }
}

// Without a bound the log only grows, as before.
TEST(DiarioLimitado, SemLimiteNuncaGira) {
    PlatDiario diario = PLAT_DIARIO(NOME);
    std::string l = linha('x', 1000);
    for (int i = 0; i < 20; i++) ASSERT_EQ(platAcrescentarAoDiario(&diario, l.data(), l.size()), 0);
    platFecharDiario(&diario);
    EXPECT_EQ(lerArquivo(NATIVO).size(), 20000u);
    EXPECT_FALSE(existe(NATIVO_ANTIGO));
}

// A turn the system refuses (a folder with a file in it under the old file's name)
// loses no line: it goes to the full log, and once the way is clear a later line turns it.
TEST(DiarioLimitado, GiroRecusadoNaoPerdeLinhaETentaDeNovo) {
    const uint64_t LIMITE = 160;
    PlatDiario diario = PLAT_DIARIO_LIMITADO(NOME, ANTIGO, LIMITE);
    ASSERT_EQ(mkdir(NATIVO_ANTIGO, 0777), 0);
    escreverArquivo("logs/teste.log.1/dentro", "x");
    std::string todas;
    for (int i = 0; i < 3; i++) {
        std::string l = linha((char)('a' + i), 60);
        todas += l;
        ASSERT_EQ(platAcrescentarAoDiario(&diario, l.data(), l.size()), 0);
    }
    EXPECT_EQ(lerArquivo(NATIVO), todas);
    ASSERT_EQ(system("rm -rf logs/teste.log.1"), 0);
    // A sixteenth of the bound later, the turn is tried again.
    std::string ultima;
    for (int i = 0; i < 3 && !existe(NATIVO_ANTIGO); i++) {
        ultima = linha((char)('d' + i), 20);
        todas += ultima;
        ASSERT_EQ(platAcrescentarAoDiario(&diario, ultima.data(), ultima.size()), 0);
    }
    platFecharDiario(&diario);
    ASSERT_TRUE(existe(NATIVO_ANTIGO));
    EXPECT_EQ(lerArquivo(NATIVO), ultima);
    EXPECT_EQ(lerArquivo(NATIVO_ANTIGO) + lerArquivo(NATIVO), todas);
}

// At a run's start: a log at its bound is turned over (its old file replaced), a
// smaller one, a missing one or a link under the name left as they are.
TEST(DiarioLimitado, NoInicioGiraSoOArquivoQueJaChegouAoLimite) {
    const uint64_t LIMITE = 100;
    struct Caso {
        const char* nome;
        size_t tamanho;  // 0: no log
        bool ligacao;
        int resultado;
    } casos[] = {
        {"ausente: nada é criado", 0, false, 0},
        {"abaixo do limite", LIMITE - 1, false, 0},
        {"no limite", LIMITE, false, 1},
        {"acima do limite (de um programa antigo)", LIMITE * 3, false, 1},
        {"uma ligação sob o nome", LIMITE, true, 0},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        ASSERT_EQ(system("rm -rf logs alvo && mkdir logs"), 0);
        escreverArquivo(NATIVO_ANTIGO, "antigo de antes\n");
        std::string conteudo(c.tamanho, 'x');
        if (c.tamanho && c.ligacao) {
            escreverArquivo("alvo", conteudo);
            ASSERT_EQ(symlink("../alvo", NATIVO), 0);
        } else if (c.tamanho) {
            escreverArquivo(NATIVO, conteudo);
        }
        PlatDiario diario = PLAT_DIARIO_LIMITADO(NOME, ANTIGO, LIMITE);
        EXPECT_EQ(platLimitarDiario(&diario), c.resultado);
        if (c.resultado == 1) {
            EXPECT_EQ(lerArquivo(NATIVO_ANTIGO), conteudo);
            EXPECT_FALSE(existe(NATIVO));
            // The next line starts the new log.
            ASSERT_EQ(platAcrescentarAoDiario(&diario, "novo\n", 5), 0);
            EXPECT_EQ(lerArquivo(NATIVO), "novo\n");
        } else {
            EXPECT_EQ(lerArquivo(NATIVO_ANTIGO), "antigo de antes\n");
            EXPECT_EQ(existe(NATIVO), c.tamanho != 0);
            if (c.ligacao) {
                EXPECT_EQ(lerArquivo("alvo"), conteudo);
            }
        }
        platFecharDiario(&diario);
    }
}

// The handle kept open while the log is turned at the start goes with it: the next
// line does not land in the old file.
TEST(DiarioLimitado, NoInicioComOLogAbertoALinhaSeguinteVaiAoNovo) {
    PlatDiario diario = PLAT_DIARIO_LIMITADO(NOME, ANTIGO, 10);
    ASSERT_EQ(platAcrescentarAoDiario(&diario, "0123456789", 10), 0);
    EXPECT_EQ(platLimitarDiario(&diario), 1);
    EXPECT_EQ(diario.alca, -1);
    ASSERT_EQ(platAcrescentarAoDiario(&diario, "novo\n", 5), 0);
    platFecharDiario(&diario);
    EXPECT_EQ(lerArquivo(NATIVO_ANTIGO), "0123456789");
    EXPECT_EQ(lerArquivo(NATIVO), "novo\n");
}

// The program's own loggers with their real bound: a data log one entry short of
// 10 MB turns at the entry that would pass it, and that entry is whole in the new log;
// at the start a diag log at the bound is turned too, and a missing one not made.
TEST(LogsLimitados, LogDeDadosGiraNaEntradaQuePassariaDezMegabytes) {
    ASSERT_EQ(LIMITE_DE_CADA_LOG, 10ull * 1024 * 1024);
    std::string cheio(LIMITE_DE_CADA_LOG - 100, '1');
    cheio += "\n";
    escreverArquivo("logs/vexdiagnose.data", cheio);
    // One scrambled entry is several hundred bytes: it does not fit in the 100 left.
    logData(NIVEL_INFO, "teste", 1, "%s", "curta");
    std::string depois = lerArquivo("logs/vexdiagnose.data");
    EXPECT_EQ(lerArquivo("logs/vexdiagnose.data.1"), cheio);
    std::vector<std::string> entradas = linhasLogDados();
    ASSERT_EQ(entradas.size(), 1u);
    EXPECT_NE(entradas[0].find("[INFO] teste() - Linha 1 # curta\n"), std::string::npos) << entradas[0];
    EXPECT_EQ(depois.back(), '\n');
    EXPECT_LE(lerArquivo("logs/vexdiagnose.data.1").size(), LIMITE_DE_CADA_LOG);
}

TEST(LogsLimitados, NoInicioDaExecucaoODiagNoLimiteGiraEONaoExistenteNaoSeCria) {
    std::string diag(LIMITE_DE_CADA_LOG, 'd');
    escreverArquivo("logs/vexdiagnose.diag", diag);
    escreverArquivo("logs/vexdiagnose.log", "pequeno\n");
    ASSERT_EQ(verificarPastaDeLogs(), 1);
    EXPECT_FALSE(existe("logs/vexdiagnose.diag"));
    EXPECT_EQ(lerArquivo("logs/vexdiagnose.diag.1"), diag);
    EXPECT_EQ(lerArquivo("logs/vexdiagnose.log"), "pequeno\n");
    EXPECT_FALSE(existe("logs/vexdiagnose.log.1"));
    EXPECT_FALSE(existe("logs/vexdiagnose.data"));
    EXPECT_FALSE(existe("logs/vexdiagnose.data.1"));
}

// The support program's reader of a log and its old file: the old one's lines first,
// then the log's, numbered on; a last line of the old file without its line feed
// stays a line of its own; an old file that fails to read is left at its last whole
// line and the log is read all the same.
struct Fonte {
    std::string bytes;
    size_t pos;
    size_t pedaco;  // bytes per read, so that lines cross the blocks
    bool falhaNoFim;
};

int64_t lerFonte(void* origem, char* destino, size_t tamanho) {
    Fonte* f = (Fonte*)origem;
    if (f->pos == f->bytes.size()) return f->falhaNoFim ? -1 : 0;
    size_t n = std::min({tamanho, f->pedaco, f->bytes.size() - f->pos});
    memcpy(destino, f->bytes.data() + f->pos, n);
    f->pos += n;
    return (int64_t)n;
}

TEST(LeitorDeLogEAntigo, LinhasDoAntigoDepoisAsDoLog) {
    struct Caso {
        const char* nome;
        const char* antigo;
        bool antigoFalha;
        const char* log;
        std::vector<std::string> linhas;
        int64_t linhasDoAntigo;
    } casos[] = {
        {"os dois inteiros", "a1\na2\n", false, "n1\nn2\n", {"a1", "a2", "n1", "n2"}, 2},
        {"o antigo sem a última quebra de linha", "a1\na2", false, "n1\n", {"a1", "a2", "n1"}, 2},
        {"linhas em CR LF", "a1\r\n", false, "n1\r\nn2\r\n", {"a1", "n1", "n2"}, 1},
        {"antigo vazio", "", false, "n1\n", {"n1"}, 0},
        {"log vazio", "a1\n", false, "", {"a1"}, 1},
        {"o antigo falha a meio de uma linha", "a1\na2 cort", true, "n1\n", {"a1", "n1"}, 1},
    };
    for (const Caso& c : casos) {
        for (size_t pedaco : {1, 3, 4096}) {
            SCOPED_TRACE(std::string(c.nome) + ", blocos de " + std::to_string(pedaco));
            Fonte antigo = {c.antigo, 0, pedaco, c.antigoFalha};
            Fonte log = {c.log, 0, pedaco, false};
            LeitorLinhas leitor;
            ASSERT_TRUE(iniciarLeitorLinhas(&leitor, lerFonte, &antigo));
            seguirCom(&leitor, lerFonte, &log);
            std::vector<std::string> lidas;
            const char* l;
            size_t n;
            while (proximaLinha(&leitor, &l, &n)) lidas.emplace_back(l, n);
            EXPECT_EQ(lidas, c.linhas);
            EXPECT_EQ(leitor.linhasDaPrimeira, c.linhasDoAntigo);
            EXPECT_EQ(leitor.erroNaPrimeira, c.antigoFalha ? 1 : 0);
            EXPECT_EQ(leitor.erro, 0);
            EXPECT_EQ(leitor.numero, (int64_t)c.linhas.size());
            encerrarLeitorLinhas(&leitor);
        }
    }
}

}  // namespace
