// The rate checks' cut of the client's output log, and the six rate checks on it,
// against `tail -n` and `tac | head -n` on the same generated logs: wall time and
// peak memory side by side. Prints figures; judges nothing.
//
//     bench_corte_log [SIZE_MB ...]      default: 1000 3000
//
// The logs are generated in a temporary folder (TMPDIR or /tmp) and deleted at the
// end. Lines of about 100 bytes, the newest 800000 of them inside 288000 seconds,
// three servers.
#include "platform/plataforma.h"

#include <sys/resource.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "client/configuracao_cliente.h"
#include "client/conversao_hora.h"
#include "client/corte_log.h"
#include "client/leitura_reversa.h"
#include "client/taxas.h"
#include "log/memoria.h"

static const int64_t LINHAS_RECENTES = 800000;
static const int TAMANHO_LINHA = 100;
static const int REPETICOES = 5;

static double agoraSegundos() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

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

// Writes the log; returns the number of lines.
static int64_t gerarLog(const std::string& caminho, int64_t bytes, int64_t agora) {
    FILE* f = fopen(caminho.c_str(), "wb");
    if (!f) {
        perror(caminho.c_str());
        exit(1);
    }
    static char buffer[1 << 20];
    setvbuf(f, buffer, _IOFBF, sizeof buffer);
    int64_t total = bytes / TAMANHO_LINHA;
    int64_t antigas = total - LINHAS_RECENTES;
    char linha[TAMANHO_LINHA + 1];
    char data[20] = "";
    int64_t dataFeita = -1;
    fputs("inicio do log\n", f);
    for (int64_t i = 0; i < total; i++) {
        // Older lines all lie beyond 288000 s; the newest 800000 spread over 287000 s.
        int64_t idade = i < antigas ? 300000 + (antigas - i) / 100
                                    : 287000 - (i - antigas) * 287000 / LINHAS_RECENTES;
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

struct Medida {
    double segundos;
    double picoMb;
    double corte, checks;  // our own run: the cut alone and the six checks after it
};

static double picoMb(const struct rusage& uso) { return (double)uso.ru_maxrss / 1024.0; }

static Medida medirComando(const std::string& comando) {
    fflush(stdout);
    double inicio = agoraSegundos();
    pid_t pid = fork();
    if (pid == 0) {
        execl("/bin/sh", "sh", "-c", comando.c_str(), (char*)nullptr);
        _exit(127);
    }
    int estado;
    struct rusage uso;
    wait4(pid, &estado, 0, &uso);
    return {agoraSegundos() - inicio, picoMb(uso), 0, 0};
}

// The cut and the six checks, in a process of their own so that its peak memory is
// its own.
static Medida medirPrograma(const std::string& pastaTrabalho, const std::string& programas,
                            const std::string& arquivoSaida) {
    int canal[2];
    if (pipe(canal) != 0) exit(1);
    fflush(stdout);
    double inicio = agoraSegundos();
    pid_t pid = fork();
    if (pid == 0) {
        close(canal[0]);
        if (chdir(pastaTrabalho.c_str()) != 0) _exit(1);
        if (!freopen("/dev/null", "w", stdout)) _exit(1);
        setenv("PROGRAMFILES", programas.c_str(), 1);
        unsetenv("PROGRAMFILES(X86)");
        std::string configuracao = "failover=1\nconnect=srv1.exemplo.com.br:443\nconnect=srv2.exemplo.com.br:443\n"
                                   "connect=srv3.exemplo.com.br:443\noutput=" + arquivoSaida + "\n";
        textoDecodificado = mallocString(configuracao.c_str());
        std::string caminho = programas + "\\Norvane\\DEZAVEVUZ\\" + arquivoSaida;
        double t0 = agoraSegundos();
        StructCorteLog* corte = getCorteLogLinesValidacoes(caminho.c_str());
        double t1 = agoraSegundos();
        validarTls8h();
        validarTls2h();
        validarTls30m();
        validarTroca8h();
        validarTroca2h();
        validarTroca30m();
        double t2 = agoraSegundos();
        double tempos[3] = {t1 - t0, t2 - t1, corte ? (double)corte->pivo8 : -1.0};
        if (write(canal[1], tempos, sizeof tempos) != sizeof tempos) _exit(1);
        _exit(0);
    }
    close(canal[1]);
    double tempos[3] = {0, 0, 0};
    if (read(canal[0], tempos, sizeof tempos) != sizeof tempos) fprintf(stderr, "the measured run failed\n");
    close(canal[0]);
    int estado;
    struct rusage uso;
    wait4(pid, &estado, 0, &uso);
    if (tempos[2] < 0) fprintf(stderr, "the cut failed\n");
    return {agoraSegundos() - inicio, picoMb(uso), tempos[0], tempos[1]};
}

static int soLiberar(char* candidato, void* contexto) {
    (*(int64_t*)contexto)++;
    if (candidato) free_s(candidato);
    return *(int64_t*)contexto == LINHAS_RECENTES ? 1 : 0;
}

// The backward read alone, down to as many lines as tail counts, keeping none: what
// the cut costs before it holds its lines.
static Medida medirLeitura(const std::string& caminho) {
    fflush(stdout);
    double inicio = agoraSegundos();
    pid_t pid = fork();
    if (pid == 0) {
        FILE* f = platAbrirArquivo(caminho.c_str(), "rb");
        if (!f) _exit(1);
        setvbuf(f, nullptr, _IONBF, 0);
        int64_t tamanho = platTamanhoArquivo(f);
        static char bloco[BLOCO_LEITURA_REVERSA];
        int64_t linhas = 0;
        percorrerDeTras(f, tamanho, bloco, sizeof bloco, soLiberar, &linhas);
        fclose(f);
        _exit(linhas == LINHAS_RECENTES ? 0 : 1);
    }
    int estado;
    struct rusage uso;
    wait4(pid, &estado, 0, &uso);
    if (!WIFEXITED(estado) || WEXITSTATUS(estado) != 0) fprintf(stderr, "the backward read failed\n");
    return {agoraSegundos() - inicio, picoMb(uso), 0, 0};
}

static Medida mediana(std::vector<Medida> v) {
    std::sort(v.begin(), v.end(), [](const Medida& a, const Medida& b) { return a.segundos < b.segundos; });
    return v[v.size() / 2];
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
    for (int64_t mb : tamanhosMb) necessario += mb * 1000 * 1000;
    struct statvfs disco;
    if (statvfs(pasta.c_str(), &disco) == 0 &&
        (int64_t)disco.f_bavail * (int64_t)disco.f_frsize < necessario + (int64_t)500 * 1000 * 1000) {
        fprintf(stderr, "not enough free space in %s for %lld MB of logs\n", pasta.c_str(), (long long)(necessario / 1000000));
        removerArvore(pasta);
        return 1;
    }
    std::string programas = pasta + "/pf";
    std::string instalacao = programas + "/Norvane/DEZAVEVUZ";
    std::string trabalho = pasta + "/trabalho";
    std::string comando = "mkdir -p '" + instalacao + "' '" + trabalho + "/logs'";
    if (system(comando.c_str()) != 0) return 1;

    tzset();
    int64_t agora = (int64_t)time(nullptr);
    printf("%-8s %-10s %-36s %9s %9s %9s %9s\n", "log", "lines", "run", "wall ms", "cut ms", "checks ms", "peak MB");
    struct Resultado {
        int64_t mb;
        Medida nosso, leitura, tail, tac;
    };
    std::vector<Resultado> resultados;
    for (int64_t mb : tamanhosMb) {
        std::string arquivo = "saida-" + std::to_string(mb) + "mb.log";
        std::string caminho = instalacao + "/" + arquivo;
        double g0 = agoraSegundos();
        int64_t linhas = gerarLog(caminho, mb * 1000 * 1000, agora);
        fprintf(stderr, "generated %lld MB (%lld lines) in %.1f s\n", (long long)mb, (long long)linhas,
                agoraSegundos() - g0);
        std::string tail = "tail -n " + std::to_string(LINHAS_RECENTES) + " '" + caminho + "' > /dev/null";
        std::string tac = "tac '" + caminho + "' | head -n " + std::to_string(LINHAS_RECENTES) + " > /dev/null";
        // Each run once to warm the page cache alike, then the median of five.
        auto medir = [](const std::function<Medida()>& f) {
            f();
            std::vector<Medida> v;
            for (int r = 0; r < REPETICOES; r++) v.push_back(f());
            return mediana(v);
        };
        Resultado r;
        r.mb = mb;
        r.nosso = medir([&] { return medirPrograma(trabalho, programas, arquivo); });
        r.leitura = medir([&] { return medirLeitura(caminho); });
        r.tail = medir([&] { return medirComando(tail); });
        r.tac = medir([&] { return medirComando(tac); });
        std::string tamanho = std::to_string(mb) + " MB";
        printf("%-8s %-10lld %-36s %9.1f %9.1f %9.1f %9.1f\n", tamanho.c_str(), (long long)linhas,
               "cut + six rate checks", r.nosso.segundos * 1000, r.nosso.corte * 1000, r.nosso.checks * 1000,
               r.nosso.picoMb);
        printf("%-8s %-10lld %-36s %9.1f %9s %9s %9.1f\n", tamanho.c_str(), (long long)linhas,
               "backward read, 800000 lines, no keep", r.leitura.segundos * 1000, "", "", r.leitura.picoMb);
        printf("%-8s %-10lld %-36s %9.1f %9s %9s %9.1f\n", tamanho.c_str(), (long long)linhas,
               "tail -n 800000 > /dev/null", r.tail.segundos * 1000, "", "", r.tail.picoMb);
        printf("%-8s %-10lld %-36s %9.1f %9s %9s %9.1f\n", tamanho.c_str(), (long long)linhas,
               "tac | head -n 800000 > /dev/null", r.tac.segundos * 1000, "", "", r.tac.picoMb);
        fflush(stdout);
        resultados.push_back(r);
        platRemoverArquivo(caminho.c_str());
    }
    printf("\n");
    for (const Resultado& r : resultados)
        printf("%lld MB against tail -n: whole run %.2fx, cut alone %.2fx, backward read alone %.2fx\n",
               (long long)r.mb, r.nosso.segundos / r.tail.segundos, r.nosso.corte / r.tail.segundos,
               r.leitura.segundos / r.tail.segundos);
    for (size_t i = 1; i < resultados.size(); i++)
        printf("%lld MB against %lld MB: whole run %.2fx, cut alone %.2fx\n", (long long)resultados[i].mb,
               (long long)resultados[0].mb, resultados[i].nosso.segundos / resultados[0].nosso.segundos,
               resultados[i].nosso.corte / resultados[0].nosso.corte);
    removerArvore(pasta);
    return 0;
}
