// Two unusual client logs through the rate cut and the 72-hour extract, as a silent
// run does them, each as a whole process: a log of 400 000 lines whose dates are
// written with "-" (none converts), and a busy client with 3 200 000 lines inside
// the 72 hours. This program against the same program built from another tree
// (--outro, say today's main), runs interleaved: wall time as the median with its
// spread, peak memory from wait4's ru_maxrss, the data log's size and entries, the
// lines the rate cut counted and the extract's lines and span. Prints figures;
// judges nothing.
//
//     bench_corte_log_limites [--outro PROGRAM] [--rodadas N]
//
// The logs are generated in a temporary folder (TMPDIR or /tmp), deleted at the end.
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
#include "client/configuracao_cliente.h"
#include "client/corte_log.h"
#include "log/memoria.h"
#include "processo_medido.h"

static const char* const CONTEUDOS[4] = {
    "s_connect: connected srv1.exemplo.com.br:443",
    "SSL_write: 4096 bytes sent to socket, sent to TLS, 0 byte(s) pendentes",
    "SSL_write: 2048 bytes sent to socket, sent to TLS, 17 byte(s) pendentes",
    "heartbeat ok",
};

// Standard-time fields, as the program reads the log's timestamps; sep between the
// date's fields.
static void dataDe(int64_t instante, char sep, char* saida) {
    time_t t = (time_t)(instante - (int64_t)timezone);
    struct tm campos;
    gmtime_r(&t, &campos);
    char formato[] = "%Y.%m.%d %H:%M:%S";
    formato[2] = formato[5] = sep;
    strftime(saida, 20, formato, &campos);
}

// The log: a header, then linhas lines oldest first spread evenly over the last
// segundos seconds, their dates written with sep; two lines of proper dates at the end.
static void gerarLog(const std::string& caminho, int64_t agora, int64_t linhas, int64_t segundos, char sep) {
    FILE* f = fopen(caminho.c_str(), "wb");
    if (!f) {
        perror(caminho.c_str());
        exit(1);
    }
    static char buffer[1 << 20];
    setvbuf(f, buffer, _IOFBF, sizeof buffer);
    fputs("inicio do log\n", f);
    char data[20];
    int64_t feita = -1;
    for (int64_t i = 0; i < linhas; i++) {
        int64_t instante = agora - segundos + i * segundos / linhas;
        if (instante != feita) dataDe(feita = instante, sep, data);
        fprintf(f, "%s [4711] %s\n", data, CONTEUDOS[i % 4]);
    }
    for (int64_t idade : {20, 10}) {
        dataDe(agora - idade, '.', data);
        fprintf(f, "%s [4711] %s\n", data, CONTEUDOS[1]);
    }
    fclose(f);
}

// The driver, in a process of its own: the rate cut with the configured server, then
// the output log's extract, as a silent run does them; what the cut counted goes to
// resultado.txt in the work folder.
static int dirigir(const char* pastaTrabalho, const char* programas, const char* arquivoSaida) {
    if (chdir(pastaTrabalho) != 0) return 1;
    if (!freopen("/dev/null", "w", stdout)) return 1;
    setenv("PROGRAMFILES", programas, 1);
    unsetenv("PROGRAMFILES(X86)");
    std::string configuracao = "failover=1\nconnect=srv1.exemplo.com.br:443\noutput=" + std::string(arquivoSaida) + "\n";
    textoDecodificado = mallocString(configuracao.c_str());
    std::string caminho = std::string(programas) + "\\Norvane\\DEZAVEVUZ\\" + arquivoSaida;
    StructCorteLog* corte = getCorteLogLinesValidacoes(caminho.c_str());
    if (!corte) return 1;
    FILE* r = fopen("resultado.txt", "w");
    if (!r) return 1;
    fprintf(r, "%lld\n", (long long)corte->pivo8);
    fclose(r);
    cortarOut();
    return 0;
}

// What a run left: the data log's size and entries, the cut's count, the extract's
// lines and the hours between its newest and oldest line.
struct Deixado {
    double dadosMb = 0;
    long long entradas = 0, contadas = 0, linhasExtrato = 0;
    double horasExtrato = 0;
};

static long long contarLinhas(const std::string& caminho, std::string* primeira, std::string* ultima) {
    FILE* f = fopen(caminho.c_str(), "rb");
    if (!f) return 0;
    static char buffer[1 << 20];
    long long n = 0;
    std::string atual;
    size_t lidos;
    while ((lidos = fread(buffer, 1, sizeof buffer, f)) > 0) {
        for (size_t i = 0; i < lidos; i++) {
            if (buffer[i] != '\n') {
                if (atual.size() < 19) atual += buffer[i];
                continue;
            }
            if (n++ == 0 && primeira) *primeira = atual;
            if (ultima) *ultima = atual;
            atual.clear();
        }
    }
    fclose(f);
    return n;
}

static int64_t segundosDe(const std::string& data) {
    struct tm campos = {};
    if (!strptime(data.c_str(), "%Y.%m.%d %H:%M:%S", &campos)) return 0;
    return (int64_t)timegm(&campos);
}

static Deixado lerDeixado(const std::string& trabalho) {
    Deixado d;
    std::string dados = trabalho + "/logs/vexdiagnose.data";
    FILE* f = fopen(dados.c_str(), "rb");
    if (f) {
        d.dadosMb = (double)platTamanhoArquivo(f) / 1e6;
        fclose(f);
    }
    d.entradas = contarLinhas(dados, nullptr, nullptr);
    std::string nova, antiga;
    d.linhasExtrato = contarLinhas(trabalho + "/" + std::string(ARQUIVO_EXTRATO_OUT).replace(4, 1, "/"), &nova, &antiga);
    d.horasExtrato = (double)(segundosDe(nova) - segundosDe(antiga)) / 3600.0;
    FILE* r = fopen((trabalho + "/resultado.txt").c_str(), "r");
    if (r) {
        if (fscanf(r, "%lld", &d.contadas) != 1) d.contadas = -1;
        fclose(r);
    }
    return d;
}

static void limparTrabalho(const std::string& trabalho) {
    std::string comando = "rm -rf '" + trabalho + "/logs' '" + trabalho + "/resultado.txt' && mkdir -p '" + trabalho +
                          "/logs'";
    if (system(comando.c_str()) != 0) exit(1);
}

int main(int argc, char** argv) {
    if (argc == 5 && strcmp(argv[1], "--run") == 0) return dirigir(argv[2], argv[3], argv[4]);
    std::string outro;
    int rodadas = 5;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (strcmp(argv[i], "--outro") == 0) outro = argv[i + 1];
        else if (strcmp(argv[i], "--rodadas") == 0) rodadas = atoi(argv[i + 1]);
    }
    char eu[4096];
    ssize_t n = readlink("/proc/self/exe", eu, sizeof eu - 1);
    if (n <= 0) return 1;
    eu[n] = '\0';
    std::vector<std::pair<std::string, std::string>> programas = {{"this", eu}};
    if (!outro.empty()) programas.insert(programas.begin(), {"other", outro});

    const char* base = getenv("TMPDIR");
    std::string modelo = std::string(base && *base ? base : "/tmp") + "/vexdiag-bench-limites-XXXXXX";
    std::vector<char> nome(modelo.begin(), modelo.end());
    nome.push_back('\0');
    if (!mkdtemp(nome.data())) return 1;
    std::string pasta = nome.data();
    std::string pf = pasta + "/pf", instalacao = pf + "/Norvane/DEZAVEVUZ", trabalho = pasta + "/trabalho";
    if (system(("mkdir -p '" + instalacao + "' '" + trabalho + "/logs'").c_str()) != 0) return 1;
    tzset();
    int64_t agora = (int64_t)time(nullptr);

    struct Log {
        const char* nome;
        int64_t linhas, segundos;
        char sep;
    } logs[] = {
        {"400000 undated lines", 400000, 3600, '-'},
        {"3.2 M lines in 72 h", 3200000, 72 * 3600 - 120, '.'},
    };
    double cargaAntes[3];
    getloadavg(cargaAntes, 3);
    printf("rate cut + 72 h extract, whole processes, median of %d interleaved runs; %ld processors\n", rodadas,
           sysconf(_SC_NPROCESSORS_ONLN));
    printf("%-22s %-6s %8s %15s %8s %9s %10s %9s %10s %8s\n", "log", "prog", "med s", "min-max s", "peak MB", "data MB",
           "data ent", "counted", "extr lns", "extr h");
    for (const Log& l : logs) {
        std::string arquivo = "saida.log";
        gerarLog(instalacao + "/" + arquivo, agora, l.linhas, l.segundos, l.sep);
        std::vector<std::vector<Medida>> medidas(programas.size());
        std::vector<Deixado> deixados(programas.size());
        for (int r = -1; r < rodadas; r++) {
            for (size_t k0 = 0; k0 < programas.size(); k0++) {
                size_t k = r % 2 == 0 ? k0 : programas.size() - 1 - k0;
                limparTrabalho(trabalho);
                Medida m = medirProcesso({programas[k].second, "--run", trabalho, pf, arquivo});
                if (r < 0) continue;  // the first round warms the page cache for both
                medidas[k].push_back(m);
                deixados[k] = lerDeixado(trabalho);
            }
        }
        for (size_t k = 0; k < programas.size(); k++) {
            std::vector<double> t;
            double pico = 0;
            for (const Medida& m : medidas[k]) {
                t.push_back(m.segundos);
                pico = std::max(pico, m.picoMb);
            }
            std::sort(t.begin(), t.end());
            const Deixado& d = deixados[k];
            char faixa[32];
            snprintf(faixa, sizeof faixa, "%.2f-%.2f", t.front(), t.back());
            printf("%-22s %-6s %8.2f %15s %8.1f %9.3f %10lld %9lld %10lld %8.1f\n", l.nome, programas[k].first.c_str(),
                   t[t.size() / 2], faixa, pico, d.dadosMb, d.entradas, d.contadas, d.linhasExtrato, d.horasExtrato);
        }
        fflush(stdout);
    }
    double cargaDepois[3];
    getloadavg(cargaDepois, 3);
    printf("load average before: %.2f %.2f %.2f  after: %.2f %.2f %.2f\n", cargaAntes[0], cargaAntes[1], cargaAntes[2],
           cargaDepois[0], cargaDepois[1], cargaDepois[2]);
    for (const auto& p : programas) printf("  %-6s %s\n", p.first.c_str(), p.second.c_str());
    system(("rm -rf '" + pasta + "'").c_str());
    return 0;
}
