// What escaping costs a main-log record: the record formatted as before (the message
// copied as it is by "%s # %s\n") against the record formatted now (the prefix, then
// the message escaped), for an ASCII message of our own, one with accented letters and
// a changed page of 4 KB with its CR LF; and a whole logMain call, which opens and
// writes its file, beside them. Prints figures; judges nothing.
//
//     bench_escapar [ROUNDS]      default: 21 rounds
//
// Each round times every kind once, in an order that turns from round to round, so
// that the load of a shared machine falls on all alike; medians of the rounds are
// printed with the machine's load average before and after.
#include "platform/plataforma.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "log/escapar.h"
#include "log/log.h"

static double agoraNs() {
    return std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

static std::string cargaDaMaquina() {
    FILE* f = fopen("/proc/loadavg", "r");
    char linha[128] = "?";
    if (f) {
        if (!fgets(linha, sizeof linha, f)) linha[0] = '\0';
        fclose(f);
    }
    std::string t = linha;
    while (!t.empty() && t.back() == '\n') t.pop_back();
    long nucleos = sysconf(_SC_NPROCESSORS_ONLN);
    return t + " (" + std::to_string(nucleos) + " cores)";
}

static double mediana(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

static volatile size_t sumidouro;

// ns per record of the old formatting and of the new one.
static double formatarAntes(const std::string& m, int vezes) {
    char texto[4096];
    double inicio = agoraNs();
    for (int i = 0; i < vezes; i++) {
        int n = snprintf(texto, 4095, "%s # %s\n", "Dec 19 05:35:49", m.c_str());
        if (n > 4094) texto[4093] = '\n';
        sumidouro += strlen(texto);
    }
    return (agoraNs() - inicio) / vezes;
}

static double formatarAgora(const std::string& m, int vezes) {
    char texto[4096];
    double inicio = agoraNs();
    for (int i = 0; i < vezes; i++) {
        size_t n = (size_t)snprintf(texto, 4095, "%s # ", "Dec 19 05:35:49");
        n += escaparTexto(m.c_str(), strlen(m.c_str()), texto + n, 4094 - n);
        texto[n++] = '\n';
        texto[n] = '\0';
        sumidouro += n;
    }
    return (agoraNs() - inicio) / vezes;
}

static double chamarLogMain(const std::string& m, int vezes) {
    double inicio = agoraNs();
    for (int i = 0; i < vezes; i++) logMain("%s", m.c_str());
    return (agoraNs() - inicio) / vezes;
}

int main(int argc, char** argv) {
    int rodadas = argc > 1 ? atoi(argv[1]) : 21;
    if (rodadas < 1) rodadas = 1;
    std::string pagina;
    while (pagina.size() < 4000) pagina += "<p>Verificação de integridade da comunicação</p>\r\n";
    const struct {
        const char* nome;
        std::string mensagem;
        int vezes;
    } tipos[] = {
        {"ASCII, 40 bytes", "INICIANDO TESTE: chk_tls  ACTION: files", 200000},
        {"accented, 116 bytes",
         "Os arquivos de configuração não estão íntegros. Verifique se um proxy, firewall ou antivírus não alterou.",
         100000},
        {"page, 4 KB, CR LF", "html invalido: " + pagina, 10000},
    };
    const size_t k = sizeof tipos / sizeof *tipos;
    // Where logMain writes: a scratch folder, deleted at the end.
    const char* tmp = getenv("TMPDIR");
    std::string modelo = std::string(tmp && *tmp ? tmp : "/tmp") + "/bench_escapar.XXXXXX";
    std::vector<char> caminho(modelo.begin(), modelo.end());
    caminho.push_back('\0');
    if (!mkdtemp(caminho.data()) || chdir(caminho.data()) != 0 || mkdir("logs", 0755) != 0) {
        perror("scratch folder");
        return 1;
    }
    // logMain prints each record too: standard output goes aside while it runs.
    fflush(stdout);
    int saidaReal = dup(1);
    FILE* nulo = fopen("/dev/null", "w");
    if (saidaReal < 0 || !nulo || dup2(fileno(nulo), 1) < 0) {
        perror("standard output");
        return 1;
    }
    std::vector<std::vector<double>> antes(k), agora(k), chamada(k);
    std::string cargaAntes = cargaDaMaquina();
    for (int r = 0; r < rodadas; r++) {
        for (size_t j = 0; j < 3 * k; j++) {
            size_t passo = (j + (size_t)r) % (3 * k);
            size_t t = passo % k;
            if (passo / k == 0) antes[t].push_back(formatarAntes(tipos[t].mensagem, tipos[t].vezes));
            else if (passo / k == 1) agora[t].push_back(formatarAgora(tipos[t].mensagem, tipos[t].vezes));
            else chamada[t].push_back(chamarLogMain(tipos[t].mensagem, tipos[t].vezes / 20 + 1));
        }
        remove("logs/vexdiagnose.log");
    }
    std::string cargaDepois = cargaDaMaquina();
    fflush(stdout);
    dup2(saidaReal, 1);
    close(saidaReal);
    fclose(nulo);
    printf("main-log record, medians of %d interleaved rounds (ns per record)\n", rodadas);
    printf("  %-22s %12s %12s %10s %14s\n", "message", "as before", "escaped", "extra", "whole logMain");
    for (size_t t = 0; t < k; t++) {
        double a = mediana(antes[t]), b = mediana(agora[t]), c = mediana(chamada[t]);
        printf("  %-22s %12.1f %12.1f %+9.1f%% %14.1f\n", tipos[t].nome, a, b, 100.0 * (b - a) / a, c);
    }
    printf("  load average before: %s\n  load average after:  %s\n", cargaAntes.c_str(), cargaDepois.c_str());
    remove("logs/vexdiagnose.log");
    remove("logs/vexdiagnose.data");
    rmdir("logs");
    if (chdir("/") == 0) rmdir(caminho.data());
    return 0;
}
