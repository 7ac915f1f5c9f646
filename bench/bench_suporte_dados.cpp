// The support program reading the data log of a run with 100 thousand entries, side
// by side with `cat` of the same file (the peer) and with piso_suporte_dados (the
// floor: the numbers parsed by hand and nothing else); then the report of a bundle
// holding that log against `unzip -p` of the same entry. Prints figures; judges
// nothing.
//
//     bench_suporte_dados [ENTRIES [ROUNDS]]      default: 100000 entries, 11 rounds
//
// Every command is a whole process started by the bench itself (no shell), timed from
// its start to its end; its peak memory is the kernel's own count for that process.
// Each round runs the commands of a row once each, in an order that turns from round
// to round, so that the load of a shared machine falls on all of them alike. The log
// is written by the program's own logger in a temporary folder (TMPDIR or /tmp),
// deleted at the end.
#include "platform/plataforma.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "bundle/pacote.h"
#include "log/log.h"

static double agoraSegundos() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

struct Medida {
    double ms;      // from the start of the process to its end
    double cpuMs;   // user + system
    long picoKiB;   // the process's peak resident size
};

// Runs argv with its standard output into saida and waits for it.
static Medida rodar(const std::vector<std::string>& argv, const std::string& saida, int* codigo) {
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back((char*)a.c_str());
    args.push_back(nullptr);
    double inicio = agoraSegundos();
    pid_t pid = fork();
    if (pid == 0) {
        int fd = open(saida.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd < 0 || dup2(fd, 1) < 0) _exit(126);
        close(fd);
        execv(args[0], args.data());
        _exit(127);
    }
    int estado = 0;
    struct rusage uso = {};
    wait4(pid, &estado, 0, &uso);
    double fim = agoraSegundos();
    *codigo = WIFEXITED(estado) ? WEXITSTATUS(estado) : 128 + WTERMSIG(estado);
    Medida m;
    m.ms = (fim - inicio) * 1000.0;
    m.cpuMs = (uso.ru_utime.tv_sec + uso.ru_stime.tv_sec) * 1000.0 + (uso.ru_utime.tv_usec + uso.ru_stime.tv_usec) / 1000.0;
    m.picoKiB = uso.ru_maxrss;
    return m;
}

static double mediana(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// The quartiles' distance over the median, in percent: the noise of the figure.
static double ruido(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    size_t n = v.size();
    double q1 = v[n / 4], q3 = v[(3 * n) / 4];
    return 100.0 * (q3 - q1) / mediana(v);
}

struct Comando {
    const char* rotulo;
    std::vector<std::string> argv;
    std::string saida;
    int codigoEsperado;
};

struct Resultado {
    std::vector<double> ms, cpuMs, razao;  // razao: against the row's first command, round by round
    long picoKiB = 0;
};

// One row: its commands ROUNDS times, in turns; the first command is the one the
// others are set against.
static void medirLinha(const char* titulo, const std::vector<Comando>& comandos, int rodadas) {
    std::vector<Resultado> r(comandos.size());
    std::vector<double> primeiro(rodadas);
    for (int k = 0; k < rodadas; k++) {
        std::vector<Medida> desta(comandos.size());
        for (size_t j = 0; j < comandos.size(); j++) {
            size_t c = (j + (size_t)k) % comandos.size();
            int codigo = 0;
            desta[c] = rodar(comandos[c].argv, comandos[c].saida, &codigo);
            if (codigo != comandos[c].codigoEsperado) {
                fprintf(stderr, "exit %d, %d expected: %s\n", codigo, comandos[c].codigoEsperado, comandos[c].rotulo);
                exit(1);
            }
        }
        for (size_t c = 0; c < comandos.size(); c++) {
            r[c].ms.push_back(desta[c].ms);
            r[c].cpuMs.push_back(desta[c].cpuMs);
            r[c].razao.push_back(desta[0].ms / desta[c].ms);
            r[c].picoKiB = std::max(r[c].picoKiB, desta[c].picoKiB);
        }
    }
    printf("%s\n", titulo);
    printf("  %-38s %9s %7s %9s %9s %15s\n", "", "wall ms", "noise", "cpu ms", "peak MiB", "ratio (paired)");
    double base = mediana(r[0].ms);
    for (size_t c = 0; c < comandos.size(); c++) {
        printf("  %-38s %9.1f %6.1f%% %9.1f %9.1f %6.2fx (%5.2fx)\n", comandos[c].rotulo, mediana(r[c].ms),
               ruido(r[c].ms), mediana(r[c].cpuMs), r[c].picoKiB / 1024.0, base / mediana(r[c].ms),
               mediana(r[c].razao));
    }
}

static long long tamanho(const std::string& caminho) {
    FILE* f = fopen(caminho.c_str(), "rb");
    if (!f) return -1;
    fseek(f, 0, SEEK_END);
    long long n = ftell(f);
    fclose(f);
    return n;
}

// A run's worth of entries: the mix of levels, names and texts a real run logs.
static void escreverLog(long entradas) {
    static const char* const funcoes[] = {"argumentCheck", "getChaveDeRegistro", "validarArquivosTLS", "httpRequest",
                                          "syslog", "cortarLog", "free_s", "parseConnectConfig"};
    for (long i = 0; i < entradas; i++) {
        int tipo = (int)(i % 10);
        const char* funcao = funcoes[i % 8];
        if (tipo == 0) logData(NIVEL_ERROR, funcao, 291, "requisicao falhou : Couldn't connect to server\n");
        else if (tipo == 1) logData(NIVEL_WARNING, funcao, 9, "tentou desalocar um ponteiro nulo");
        else if (tipo == 2)
            logData(NIVEL_SYSLOG, funcao, 253, "<6>Dec 19 05:35:49 DIAGNOSE[123456]: \"chk_tls\",\"1\",\"files\",\"1\","
                                               "\"dmFsaWRhdGVk\" ");
        else if (tipo == 3) logData(NIVEL_INFO, funcao, 72, "Valor da chave: configuração válida, versão %ld", i);
        else if (tipo == 4)
            logData(NIVEL_INFO, funcao, 120, "resposta: {\n\t\"date\": {\n\t\t\"result\": \"0\",\n\t\t\"message\": "
                                             "\"2024-05-17 08:03:11\"\n\t}\n}");
        else logData(NIVEL_INFO, funcao, 300 + tipo, "passo %ld da verificação do arquivo C:\\Arquivos\\x.dll", i);
    }
}

int main(int argc, char** argv) {
    long entradas = argc > 1 ? atol(argv[1]) : 100000;
    int rodadas = argc > 2 ? atoi(argv[2]) : 11;
    if (rodadas < 1) rodadas = 1;
    const char* tmp = getenv("TMPDIR");
    std::string nome = std::string(tmp && *tmp ? tmp : "/tmp") + "/vexdiagnose-bench-suporte-XXXXXX";
    if (!mkdtemp(nome.data())) {
        perror("mkdtemp");
        return 1;
    }
    std::string pasta = nome;
    if (chdir(pasta.c_str()) != 0) return 1;
    platCriarPasta("logs");
    double inicio = agoraSegundos();
    escreverLog(entradas);
    double escrita = agoraSegundos() - inicio;
    std::string log = pasta + "/logs/vexdiagnose.data";
    // A failed check's line, so that the bundle holds every log the program packs.
    logDiag("TEST[%-10s] NUMBER[%-1d] ACTION[%-15s] RESULT[ %-3d] MESSAGE[%s]", "chk_tls", 1, "files", 1,
            "arquivo ausente");
    logMain("--------------------FIM--------------------");
    adicionarAoZip("vxe-123456.zip");
    std::string zip = pasta + "/vxe-123456.zip";

    const std::string suporte = VEX_SUPORTE_BIN;
    const std::string piso = VEX_PISO_DADOS_BIN;
    std::string plano = pasta + "/plano.txt";
    std::string copia = pasta + "/copia.data";
    int codigo = 0;
    rodar({suporte, "dados", log}, plano, &codigo);
    if (codigo != 0) return 1;

    printf("data log: %ld entries written by logData in %.2f s; %.1f MB scrambled, %.1f MB plain; bundle %.1f MB\n",
           entradas, escrita, tamanho(log) / 1e6, tamanho(plano) / 1e6, tamanho(zip) / 1e6);
    printf("medians of %d rounds; noise is the spread of the middle half of the rounds over the median;\n"
           "ratio is the program's median time over the command's, and in brackets the median of the\n"
           "same ratio taken round by round; below 1.00x the command is slower than the program\n",
           rodadas);
    const std::string cat = "/bin/cat";
    medirLinha("dados FILE > /dev/null: program / peer / floor",
               {{"vexdiagnose-suporte dados FILE", {suporte, "dados", log}, "/dev/null", 0},
                {"cat FILE", {cat, log}, "/dev/null", 0},
                {"piso_suporte_dados FILE", {piso, log}, "/dev/null", 0}},
               rodadas);
    medirLinha("dados FILE > OUT: program / peer / floor",
               {{"vexdiagnose-suporte dados FILE > OUT", {suporte, "dados", log}, plano, 0},
                {"cat FILE > OUT", {cat, log}, copia, 0},
                {"piso_suporte_dados FILE > OUT", {piso, log}, copia, 0}},
               rodadas);
    medirLinha("dados --nivel ERROR FILE > /dev/null: program / floor",
               {{"vexdiagnose-suporte dados --nivel ERROR", {suporte, "dados", "--nivel", "ERROR", log}, "/dev/null", 0},
                {"piso_suporte_dados FILE", {piso, log}, "/dev/null", 0}},
               rodadas);
    medirLinha("pacote ZIP > /dev/null: program / peer",
               {{"vexdiagnose-suporte pacote ZIP", {suporte, "pacote", zip}, "/dev/null", 0},
                {"unzip -p ZIP vexdiagnose.data", {"/usr/bin/unzip", "-p", zip, "vexdiagnose.data"}, "/dev/null", 0},
                {"vexdiagnose-suporte pacote --json ZIP", {suporte, "pacote", "--json", zip}, "/dev/null", 0}},
               rodadas);
    if (chdir("/") != 0) return 1;
    std::string limpar = "rm -rf '" + pasta + "'";
    return system(limpar.c_str()) == 0 ? 0 : 1;
}
