// The logs kept open for the run, against the real system: lines of several threads,
// a log removed, renamed or replaced by someone else while open, a write that fails
// half-way and a process killed in the middle of its lines.
#include "platform/plataforma.h"
#include "platform/plat_diario.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "apoio.h"

namespace {

const char* const NOME = "logs\\teste.log";
const char* const NATIVO = "logs/teste.log";

// Descriptors of this process open on the file the path names now.
int descritoresAbertosEm(const char* caminho) {
    struct stat alvo;
    if (stat(caminho, &alvo) != 0) return 0;
    int n = 0;
    DIR* d = opendir("/proc/self/fd");
    if (!d) return -1;
    while (struct dirent* e = readdir(d)) {
        struct stat st;
        std::string fd = std::string("/proc/self/fd/") + e->d_name;
        if (e->d_name[0] != '.' && stat(fd.c_str(), &st) == 0 && st.st_dev == alvo.st_dev && st.st_ino == alvo.st_ino)
            n++;
    }
    closedir(d);
    return n;
}

std::string linhaDe(int thread, int numero) {
    // Lengths from a few bytes to several pages, so that a line split in two writes
    // would be seen split.
    size_t comprimento = (size_t)((thread * 7919 + numero * 104729) % 9000);
    return "t" + std::to_string(thread) + " n" + std::to_string(numero) + " " + std::string(comprimento, 'a' + thread) +
           "\n";
}

TEST(DiarioAberto, FicaAbertoELinhasDeThreadsChegamInteiras) {
    PlatDiario diario = PLAT_DIARIO(NOME);
    ASSERT_EQ(platAcrescentarAoDiario(&diario, "", 0), 0);
    // One handle, kept between lines: no open and close a line.
    EXPECT_EQ(descritoresAbertosEm(NATIVO), 1);

    const int THREADS = 6, LINHAS = 400, RENOMEACOES = 10;
    std::atomic<int> falhas{0};
    std::atomic<bool> renomeou{false};
    // Someone else moves the log away while the threads write: each reopen is one
    // thread's alone, and every line lands whole in one of the files. The threads
    // write until every rename is done, however the machine schedules them.
    std::thread renomeador([&] {
        for (int i = 1; i <= RENOMEACOES;) {
            std::string destino = std::string(NATIVO) + "." + std::to_string(i);
            if (rename(NATIVO, destino.c_str()) == 0) i++;
            else if (errno != ENOENT) falhas++;
            usleep(2000);
        }
        renomeou = true;
    });
    std::vector<int> escritas(THREADS, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < THREADS; t++)
        threads.emplace_back([&, t] {
            int i = 0;
            for (; i < LINHAS || !renomeou.load(); i++) {
                std::string linha = linhaDe(t, i);
                if (platAcrescentarAoDiario(&diario, linha.data(), linha.size()) != 0) falhas++;
            }
            escritas[t] = i;
        });
    for (std::thread& t : threads) t.join();
    renomeador.join();
    EXPECT_EQ(falhas.load(), 0);

    std::vector<std::string> arquivos;
    DIR* d = opendir("logs");
    ASSERT_NE(d, nullptr);
    while (struct dirent* e = readdir(d))
        if (e->d_name[0] != '.') arquivos.push_back(std::string("logs/") + e->d_name);
    closedir(d);
    EXPECT_EQ(arquivos.size(), (size_t)RENOMEACOES + 1);
    int total = 0;
    for (const std::string& arquivo : arquivos) {
        std::map<int, int> ultimaNoArquivo;
        std::string conteudo = lerArquivo(arquivo);
        ASSERT_TRUE(conteudo.empty() || conteudo.back() == '\n') << arquivo;
        size_t inicio = 0;
        while (inicio < conteudo.size()) {
            size_t fimLinha = conteudo.find('\n', inicio);
            std::string linha = conteudo.substr(inicio, fimLinha + 1 - inicio);
            inicio = fimLinha + 1;
            int t = -1, n = -1;
            ASSERT_EQ(sscanf(linha.c_str(), "t%d n%d ", &t, &n), 2) << linha.substr(0, 80);
            ASSERT_TRUE(t >= 0 && t < THREADS && n >= 0 && n < escritas[t]) << linha.substr(0, 80);
            EXPECT_EQ(linha, linhaDe(t, n)) << "a line cut or mixed with another in " << arquivo;
            if (ultimaNoArquivo.count(t)) {
                EXPECT_GT(n, ultimaNoArquivo[t]) << arquivo;
            }
            ultimaNoArquivo[t] = n;
            total++;
        }
    }
    int esperadas = 0;
    for (int n : escritas) esperadas += n;
    EXPECT_EQ(total, esperadas);
    // The handle of the last file only: every file let go was closed.
    int abertos = 0;
    for (const std::string& arquivo : arquivos) abertos += descritoresAbertosEm(arquivo.c_str());
    EXPECT_EQ(abertos, 1);
    platFecharDiario(&diario);
    EXPECT_EQ(descritoresAbertosEm(NATIVO), 0);
}

TEST(DiarioAberto, OQueOutroFazComOArquivoAbertoEAProximaLinha) {
    struct Caso {
        const char* nome;
        void (*fazer)();
        int erro;             // of the second line
        const char* sobONome; // what the name holds after it (NULL: no plain file there)
        const char* antigo;   // where the first line went, and what is there
        const char* noAntigo;
    } casos[] = {
        // Removed: a new file under the name, not a line into a file nobody reads.
        {"removido", [] { ASSERT_EQ(unlink(NATIVO), 0); }, 0, "dois\n", nullptr, nullptr},
        {"renomeado", [] { ASSERT_EQ(rename(NATIVO, "logs/teste.log.1"), 0); }, 0, "dois\n", "logs/teste.log.1",
         "um\n"},
        {"trocado por outro arquivo",
         [] {
             escreverArquivo("logs/outro", "alheio\n");
             ASSERT_EQ(rename("logs/outro", NATIVO), 0);
         },
         0, "alheio\ndois\n", nullptr, nullptr},
        // A link planted under the name is still refused, and what it points at untouched.
        {"trocado por uma ligação",
         [] {
             escreverArquivo("alvo", "alheio\n");
             ASSERT_EQ(rename(NATIVO, "logs/teste.log.1"), 0);
             ASSERT_EQ(symlink("../alvo", NATIVO), 0);
         },
         ELOOP, nullptr, "alvo", "alheio\n"},
        {"trocado por uma pasta",
         [] {
             ASSERT_EQ(unlink(NATIVO), 0);
             ASSERT_EQ(mkdir(NATIVO, 0777), 0);
         },
         EISDIR, nullptr, nullptr, nullptr},
        {"trocado por um cano",
         [] {
             ASSERT_EQ(unlink(NATIVO), 0);
             ASSERT_EQ(mkfifo(NATIVO, 0666), 0);
         },
         ENODEV, nullptr, nullptr, nullptr},
        // Read and appended to by another while open: both lines are there.
        {"acrescentado por outro",
         [] {
             FILE* f = fopen(NATIVO, "a");
             ASSERT_NE(f, nullptr);
             fputs("de outro\n", f);
             fclose(f);
         },
         0, "um\nde outro\ndois\n", nullptr, nullptr},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        ASSERT_EQ(system("rm -rf logs alvo && mkdir logs"), 0);
        PlatDiario diario = PLAT_DIARIO(NOME);
        ASSERT_EQ(platAcrescentarAoDiario(&diario, "um\n", 3), 0);
        c.fazer();
        EXPECT_EQ(platAcrescentarAoDiario(&diario, "dois\n", 5), c.erro);
        if (c.sobONome) {
            EXPECT_EQ(lerArquivo(NATIVO), c.sobONome);
        } else {
            EXPECT_NE(platTipoDeEntrada(NOME), PLAT_ENTRADA_ARQUIVO);
        }
        if (c.antigo) {
            EXPECT_EQ(lerArquivo(c.antigo), c.noAntigo);
        }
        platFecharDiario(&diario);
    }
}

TEST(DiarioAberto, EscritaQueFalhaAMeioNaoDeixaLinhaCortada) {
    // A real short write: the file-size limit lets the first bytes of the line through
    // and refuses the rest (EFBIG), as a disk that fills in the middle of a line would.
    PlatDiario diario = PLAT_DIARIO(NOME);
    ASSERT_EQ(platAcrescentarAoDiario(&diario, "antes\n", 6), 0);
    pid_t filho = fork();
    ASSERT_GE(filho, 0);
    if (filho == 0) {
        signal(SIGXFSZ, SIG_IGN);
        struct rlimit limite = {6 + 10, RLIM_INFINITY};
        setrlimit(RLIMIT_FSIZE, &limite);
        std::string linha(100, 'x');
        linha += '\n';
        int erro = platAcrescentarAoDiario(&diario, linha.data(), linha.size());
        _exit(erro == EFBIG ? 0 : erro == 0 ? 100 : 101);
    }
    int estado = 0;
    ASSERT_EQ(waitpid(filho, &estado, 0), filho);
    ASSERT_TRUE(WIFEXITED(estado));
    EXPECT_EQ(WEXITSTATUS(estado), 0) << "100: the line went through, 101: another error";
    EXPECT_EQ(lerArquivo(NATIVO), "antes\n");
    // The log stays usable for the next line.
    EXPECT_EQ(platAcrescentarAoDiario(&diario, "depois\n", 7), 0);
    EXPECT_EQ(lerArquivo(NATIVO), "antes\ndepois\n");
    platFecharDiario(&diario);
}

TEST(DiarioAberto, ProcessoMortoNaoPerdeLinhaQueDeuPorEscrita) {
    int cano[2];
    ASSERT_EQ(pipe(cano), 0);
    pid_t filho = fork();
    ASSERT_GE(filho, 0);
    if (filho == 0) {
        close(cano[0]);
        PlatDiario diario = PLAT_DIARIO(NOME);
        for (int i = 0;; i++) {
            std::string linha = "linha " + std::to_string(i) + " " + std::string(60, 'z') + "\n";
            if (platAcrescentarAoDiario(&diario, linha.data(), linha.size()) != 0) _exit(1);
            // Told only once the write came back.
            if (write(cano[1], &i, sizeof i) != (ssize_t)sizeof i) _exit(2);
        }
    }
    close(cano[1]);
    int ultima = -1, numero;
    while (ultima < 3000 && read(cano[0], &numero, sizeof numero) == (ssize_t)sizeof numero) ultima = numero;
    kill(filho, SIGKILL);
    while (read(cano[0], &numero, sizeof numero) == (ssize_t)sizeof numero) ultima = numero;
    close(cano[0]);
    int estado = 0;
    ASSERT_EQ(waitpid(filho, &estado, 0), filho);
    ASSERT_TRUE(WIFSIGNALED(estado));
    ASSERT_GE(ultima, 3000);
    std::vector<std::string> linhas = linhasDe(NATIVO);
    // Every line it reported, whole and in order; at most one more that it had no time
    // to report.
    ASSERT_GE(linhas.size(), (size_t)ultima + 1);
    EXPECT_LE(linhas.size(), (size_t)ultima + 2);
    for (int i = 0; i <= ultima; i++)
        ASSERT_EQ(linhas[i], "linha " + std::to_string(i) + " " + std::string(60, 'z')) << i;
}

}  // namespace
