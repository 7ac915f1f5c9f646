// The cut of the client's output log, the six rate checks on it and the 72-hour
// extract, each as a whole process beside its peer (`tail -n`) and its floor (the
// tiny C program piso_corte: backward memrchr and one in-place timestamp parse per
// line), on the same generated logs, in one run: wall times as medians of several
// interleaved runs with their spread, ratios, and peak memory from each process's
// own counters (wait4's ru_maxrss). Prints figures; judges nothing.
//
//     bench_corte_log [SIZE_MB ...]      default: 1000 3000
//
// The validation cut counts the rate checks' lines while it walks (it keeps none), so
// "cut" already holds the counting and "cut + six checks" adds only their reading.
//
// The logs are generated in a temporary folder (TMPDIR or /tmp) and deleted at the
// end. Lines of 100 bytes, three servers; the newest 800000 inside the 80-hour
// window, the newest 500000 of them inside the extract's 72 hours.
#include "platform/plataforma.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "bundle/pacote.h"
#include "client/configuracao_cliente.h"
#include "client/corte_log.h"
#include "client/taxas.h"
#include "datas/conversao_hora.h"
#include "log/memoria.h"
#include "processo_medido.h"

static const int64_t LINHAS_RECENTES = 800000;
static const int64_t LINHAS_EXTRATO = 500000;
static const int TAMANHO_LINHA = 100;
static const int REPETICOES = 7;

// Standard-time fields, as the program reads the log's timestamps.
static void dataDe(int64_t instante, char* saida) {
    time_t t = (time_t)(instante - (int64_t)timezone);
    struct tm campos;
    gmtime_r(&t, &campos);
    strftime(saida, 20, "%Y.%m.%d %H:%M:%S", &campos);
}

static const char* const CONTEUDOS[10] = {
    "s_connect: connected srv1.exemplo.com.br:443",
    "s_connect: connected srv2.exemplo.com.br:443",
    "s_connect: connected srv3.exemplo.com.br:443",
    "s_connect: srv2.exemplo.com.br:443 falhou: tempo esgotado",
    "SSL_write: 4096 bytes sent to socket, sent to TLS, 0 byte(s) pendentes",
    "SSL_write: 1024 bytes sent to socket, sent to TLS, 0 byte(s) pendentes",
    "SSL_write: 512 bytes sent to socket, sent to TLS, 0 byte(s) pendentes",
    "SSL_write: 2048 bytes sent to socket, sent to TLS, 17 byte(s) pendentes",
    "SSL_read: 301 bytes",
    "heartbeat ok",
};

// Writes the log; returns the number of lines. The newest min(recentes, 500000)
// spread over 259000 s (inside 72 hours), the rest of the recentes over 259300 to
// 287000 s (inside 80 hours), the older ones beyond 300000 s.
static int64_t gerarLog(const std::string& caminho, int64_t bytes, int64_t agora, int64_t recentes) {
    FILE* f = fopen(caminho.c_str(), "wb");
    if (!f) {
        perror(caminho.c_str());
        exit(1);
    }
    static char buffer[1 << 20];
    setvbuf(f, buffer, _IOFBF, sizeof buffer);
    int64_t total = bytes / TAMANHO_LINHA;
    if (total < recentes) total = recentes;
    int64_t antigas = total - recentes;
    int64_t doExtrato = recentes < LINHAS_EXTRATO ? recentes : LINHAS_EXTRATO;
    int64_t meio = recentes - doExtrato;
    char linha[TAMANHO_LINHA + 1];
    char data[20] = "";
    int64_t dataFeita = -1;
    fputs("inicio do log\n", f);
    for (int64_t i = 0; i < total; i++) {
        int64_t idade;
        if (i < antigas)
            idade = 300000 + (antigas - i) / 100;
        else if (i < antigas + meio)
            idade = 287000 - (i - antigas) * 27700 / meio;
        else
            idade = 259000 - (i - antigas - meio) * 259000 / doExtrato;
        if (agora - idade != dataFeita) {
            dataFeita = agora - idade;
            dataDe(dataFeita, data);
        }
        int n = snprintf(linha, sizeof linha, "%s [4711] %s ", data, CONTEUDOS[i % 10]);
        memset(linha + n, '.', (size_t)(TAMANHO_LINHA - 1 - n));
        linha[TAMANHO_LINHA - 1] = '\n';
        fwrite(linha, 1, TAMANHO_LINHA, f);
    }
    fclose(f);
    return total + 1;
}

// What the driver runs in a process of its own: the cut, the cut and the six checks,
// or the output log's extract.
enum Trabalho { SO_CORTE, CORTE_E_CHECKS, EXTRATO };

static int dirigir(Trabalho trabalho, const char* pastaTrabalho, const char* programas, const char* arquivoSaida) {
    if (chdir(pastaTrabalho) != 0) return 1;
    if (!freopen("/dev/null", "w", stdout)) return 1;
    setenv("PROGRAMFILES", programas, 1);
    unsetenv("PROGRAMFILES(X86)");
    std::string configuracao = "failover=1\nconnect=srv1.exemplo.com.br:443\nconnect=srv2.exemplo.com.br:443\n"
                               "connect=srv3.exemplo.com.br:443\noutput=" + std::string(arquivoSaida) + "\n";
    textoDecodificado = mallocString(configuracao.c_str());
    std::string caminho = std::string(programas) + "\\Norvane\\DEZAVEVUZ\\" + arquivoSaida;
    if (trabalho == EXTRATO) {
        cortarOut();
        return 0;
    }
    StructCorteLog* corte = getCorteLogLinesValidacoes(caminho.c_str());
    if (!corte) return 1;
    double t0 = agoraSegundos();
    if (trabalho == CORTE_E_CHECKS) {
        validarTls8h();
        validarTls2h();
        validarTls30m();
        validarTroca8h();
        validarTroca2h();
        validarTroca30m();
        // The checks' own share, for a look by hand.
        if (getenv("BENCH_CHECKS_MS")) fprintf(stderr, "%.1f\n", (agoraSegundos() - t0) * 1000);
    }
    return 0;
}

// Median, lowest and highest of one row's runs.
struct Serie {
    std::vector<Medida> v;
    double mediana() const {
        std::vector<double> t;
        for (const Medida& m : v) t.push_back(m.segundos);
        std::sort(t.begin(), t.end());
        return t[t.size() / 2];
    }
    double menor() const {
        double x = 1e9;
        for (const Medida& m : v) x = std::min(x, m.segundos);
        return x;
    }
    double maior() const {
        double x = 0;
        for (const Medida& m : v) x = std::max(x, m.segundos);
        return x;
    }
    double pico() const {
        double x = 0;
        for (const Medida& m : v) x = std::max(x, m.picoMb);
        return x;
    }
};

// Each of the three once to warm the page cache alike, then REPETICOES rounds of the
// three in turn, so that the machine's other load falls on all of them alike.
static void medirTres(const std::vector<std::vector<std::string>>& comandos, const std::vector<std::string>& saidas,
                      Serie* series) {
    for (size_t k = 0; k < comandos.size(); k++) medirProcesso(comandos[k], saidas[k]);
    for (int r = 0; r < REPETICOES; r++)
        for (size_t k = 0; k < comandos.size(); k++) series[k].v.push_back(medirProcesso(comandos[k], saidas[k]));
}

static void imprimirLinha(const std::string& log, const char* trabalho, const Serie* s) {
    double p = s[0].mediana(), q = s[1].mediana(), f = s[2].mediana();
    printf("%-8s %-26s %7.1f %7.1f %7.1f  %5.2fx %5.2fx  %6.1f %6.1f %6.1f   %5.1f-%-5.1f %5.1f-%-5.1f %5.1f-%-5.1f\n",
           log.c_str(), trabalho, p * 1000, q * 1000, f * 1000, p / q, p / f, s[0].pico(), s[1].pico(), s[2].pico(),
           s[0].menor() * 1000, s[0].maior() * 1000, s[1].menor() * 1000, s[1].maior() * 1000, s[2].menor() * 1000,
           s[2].maior() * 1000);
    fflush(stdout);
}

static void removerArvore(const std::string& pasta) {
    std::string comando = "rm -rf '" + pasta + "'";
    if (system(comando.c_str()) != 0) fprintf(stderr, "could not remove %s\n", pasta.c_str());
}

static void conversaoDeHoras() {
    // What the remembered hours save: the system's conversion without TZ reads the
    // zone file on every call.
    unsetenv("TZ");
    tzset();
    const int n = 200000;
    struct tm campos = {};
    campos.tm_year = 124;
    campos.tm_mon = 4;
    campos.tm_mday = 17;
    campos.tm_isdst = 0;
    volatile time_t soma = 0;
    double t0 = agoraSegundos();
    for (int i = 0; i < n; i++) {
        struct tm c = campos;
        c.tm_hour = (i / 3600) % 24;
        c.tm_min = (i / 60) % 60;
        c.tm_sec = i % 60;
        soma = soma + platMktime(&c);
    }
    double t1 = agoraSegundos();
    esquecerConversoesDeHora();
    for (int i = 0; i < n; i++) {
        struct tm c = campos;
        c.tm_hour = (i / 3600) % 24;
        c.tm_min = (i / 60) % 60;
        c.tm_sec = i % 60;
        soma = soma + converterHoraLocal(&c);
    }
    double t2 = agoraSegundos();
    printf("local-time conversion, TZ unset: system %.0f ns/call, remembered per hour %.1f ns/call\n\n",
           (t1 - t0) / n * 1e9, (t2 - t1) / n * 1e9);
}

int main(int argc, char** argv) {
    // The driver: bench_corte_log --run WORK FOLDER PROGRAMS LOGNAME
    if (argc == 6 && strcmp(argv[1], "--run") == 0)
        return dirigir((Trabalho)atoi(argv[2]), argv[3], argv[4], argv[5]);
    std::vector<int64_t> tamanhosMb;
    for (int i = 1; i < argc; i++) tamanhosMb.push_back(atoll(argv[i]));
    if (tamanhosMb.empty()) tamanhosMb = {1000, 3000};

    conversaoDeHoras();

    const char* base = getenv("TMPDIR");
    std::string modelo = std::string(base && *base ? base : "/tmp") + "/vexdiag-bench-XXXXXX";
    std::vector<char> nome(modelo.begin(), modelo.end());
    nome.push_back('\0');
    if (!mkdtemp(nome.data())) {
        perror("mkdtemp");
        return 1;
    }
    std::string pasta = nome.data();
    int64_t necessario = 0;
    for (int64_t mb : tamanhosMb) necessario = std::max(necessario, mb * 1000 * 1000);
    struct statvfs disco;
    if (statvfs(pasta.c_str(), &disco) == 0 &&
        (int64_t)disco.f_bavail * (int64_t)disco.f_frsize < necessario + (int64_t)800 * 1000 * 1000) {
        fprintf(stderr, "not enough free space in %s for %lld MB of logs\n", pasta.c_str(), (long long)(necessario / 1000000));
        removerArvore(pasta);
        return 1;
    }
    std::string programas = pasta + "/pf";
    std::string instalacao = programas + "/Norvane/DEZAVEVUZ";
    std::string trabalho = pasta + "/trabalho";
    std::string comando = "mkdir -p '" + instalacao + "' '" + trabalho + "/logs'";
    if (system(comando.c_str()) != 0) return 1;
    char eu[4096];
    ssize_t n = readlink("/proc/self/exe", eu, sizeof eu - 1);
    if (n <= 0) return 1;
    eu[n] = '\0';
    std::string extratoNativo = trabalho + "/" + std::string(ARQUIVO_EXTRATO_OUT).replace(4, 1, "/");
    std::string saidaTail = pasta + "/tail.out", saidaPiso = pasta + "/piso.out";

    tzset();
    int64_t agora = (int64_t)time(nullptr);
    auto programa = [&](Trabalho t, const std::string& arquivo) {
        return std::vector<std::string>{eu, "--run", std::to_string((int)t), trabalho, programas, arquivo};
    };
    printf("Whole processes, median of %d interleaved runs (ms), ratios of the medians, peak RSS (MB), lowest-highest "
           "run (ms)\n",
           REPETICOES);
    printf("%-8s %-26s %7s %7s %7s  %6s %6s  %6s %6s %6s   %-11s %-11s %-11s\n", "log", "work", "program", "peer",
           "floor", "/peer", "/floor", "pk-prg", "pk-per", "pk-flr", "program", "peer", "floor");
    for (int64_t mb : tamanhosMb) {
        std::string arquivo = "saida-" + std::to_string(mb) + "mb.log";
        std::string caminho = instalacao + "/" + arquivo;
        double g0 = agoraSegundos();
        int64_t linhas = gerarLog(caminho, mb * 1000 * 1000, agora, LINHAS_RECENTES);
        fprintf(stderr, "generated %lld MB (%lld lines) in %.1f s\n", (long long)mb, (long long)linhas,
                agoraSegundos() - g0);
        std::string log = std::to_string(mb) + " MB";
        std::string recentes = std::to_string(LINHAS_RECENTES), doExtrato = std::to_string(LINHAS_EXTRATO);
        std::vector<std::string> tail = {"tail", "-n", recentes, caminho};
        std::vector<std::string> piso = {VEX_PISO_CORTE, caminho, recentes, "80"};
        Serie corte[3], checks[3], extrato[3];
        medirTres({programa(SO_CORTE, arquivo), tail, piso}, {"/dev/null", "/dev/null", "/dev/null"}, corte);
        imprimirLinha(log, "cut, 800000 lines", corte);
        medirTres({programa(CORTE_E_CHECKS, arquivo), tail, piso}, {"/dev/null", "/dev/null", "/dev/null"}, checks);
        imprimirLinha(log, "cut + six checks", checks);
        medirTres({programa(EXTRATO, arquivo), {"tail", "-n", doExtrato, caminho},
                   {VEX_PISO_CORTE, caminho, doExtrato, "72", saidaPiso}},
                  {"/dev/null", saidaTail, "/dev/null"}, extrato);
        imprimirLinha(log, "72 h extract, 500000 lines", extrato);
        std::string igual = "cmp -s '" + extratoNativo + "' '" + saidaPiso + "'";
        printf("%-8s extract byte-identical to the floor's output: %s\n", log.c_str(),
               system(igual.c_str()) == 0 ? "yes" : "NO");
        platRemoverArquivo(caminho.c_str());
    }

    // The cost per kept line: the cut alone on logs whose 80-hour window holds 100k,
    // 400k and 800k lines (200 MB each), beside the floor on the same file.
    printf("\ncut alone per kept line (whole process, median of %d)\n", REPETICOES);
    printf("%-10s %9s %9s %11s %11s %8s\n", "kept", "prog ms", "floor ms", "prog ns/ln", "floor ns/ln", "pk MB");
    for (int64_t recentes : {100000, 400000, 800000}) {
        std::string arquivo = "custo-" + std::to_string(recentes) + ".log";
        std::string caminho = instalacao + "/" + arquivo;
        gerarLog(caminho, 200LL * 1000 * 1000, agora, recentes);
        Serie s[2];
        medirTres({programa(SO_CORTE, arquivo), {VEX_PISO_CORTE, caminho, std::to_string(recentes), "80"}},
                  {"/dev/null", "/dev/null"}, s);
        printf("%-10lld %9.1f %9.1f %11.1f %11.1f %8.1f\n", (long long)recentes, s[0].mediana() * 1000,
               s[1].mediana() * 1000, s[0].mediana() / (double)recentes * 1e9, s[1].mediana() / (double)recentes * 1e9,
               s[0].pico());
        fflush(stdout);
        platRemoverArquivo(caminho.c_str());
    }
    removerArvore(pasta);
    return 0;
}
