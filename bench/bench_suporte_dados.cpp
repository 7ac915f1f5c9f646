// The support program reading the data log of a run with 100 thousand entries, side
// by side with `cat` of the same file; and the report of a bundle holding that log
// against `unzip -p` of the same entry. Prints figures; judges nothing.
//
//     bench_suporte_dados [ENTRIES]      default: 100000
//
// The log is written by the program's own logger in a temporary folder (TMPDIR or
// /tmp), deleted at the end.
#include "platform/plataforma.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "bundle/pacote.h"
#include "log/log.h"

static const int REPETICOES = 5;

static double agoraSegundos() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

static double medianaMs(const std::string& comando) {
    std::vector<double> tempos;
    for (int i = 0; i < REPETICOES; i++) {
        double inicio = agoraSegundos();
        int r = system(comando.c_str());
        tempos.push_back((agoraSegundos() - inicio) * 1000.0);
        if (r != 0) {
            fprintf(stderr, "failed (%d): %s\n", r, comando.c_str());
            exit(1);
        }
    }
    std::sort(tempos.begin(), tempos.end());
    return tempos[tempos.size() / 2];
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
    logMain("--------------------FIM--------------------");
    adicionarAoZip("vxe-123456.zip");
    std::string zip = pasta + "/vxe-123456.zip";

    const std::string suporte = VEX_SUPORTE_BIN;
    std::string plano = pasta + "/plano.txt";
    std::string copia = pasta + "/copia.data";
    if (system((suporte + " dados '" + log + "' > '" + plano + "'").c_str()) != 0) return 1;

    printf("data log: %ld entries written by logData in %.2f s; %.1f MB scrambled, %.1f MB plain; bundle %.1f MB\n",
           entradas, escrita, tamanho(log) / 1e6, tamanho(plano) / 1e6, tamanho(zip) / 1e6);
    printf("median of %d runs, wall time including the shell that starts each command\n", REPETICOES);
    struct Linha {
        const char* rotulo;
        std::string comando;
    } linhas[] = {
        {"cat FILE > /dev/null", "cat '" + log + "' > /dev/null"},
        {"suporte dados FILE > /dev/null", suporte + " dados '" + log + "' > /dev/null"},
        {"cat FILE > OUT", "cat '" + log + "' > '" + copia + "'"},
        {"suporte dados FILE > OUT", suporte + " dados '" + log + "' > '" + plano + "'"},
        {"suporte dados --nivel ERROR FILE", suporte + " dados --nivel ERROR '" + log + "' > /dev/null"},
        {"unzip -p ZIP vexdiagnose.data", "unzip -p '" + zip + "' vexdiagnose.data > /dev/null"},
        {"suporte pacote ZIP", suporte + " pacote '" + zip + "' > /dev/null"},
        {"suporte pacote --json ZIP", suporte + " pacote --json '" + zip + "' > /dev/null"},
    };
    double base = 0;
    for (const Linha& l : linhas) {
        double ms = medianaMs(l.comando);
        if (base == 0) base = ms;
        printf("  %-34s %9.1f ms  (%.1fx cat to /dev/null)\n", l.rotulo, ms, ms / base);
    }
    if (chdir("/") != 0) return 1;
    std::string limpar = "rm -rf '" + pasta + "'";
    return system(limpar.c_str()) == 0 ? 0 : 1;
}
