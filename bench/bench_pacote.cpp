// The support bundle: the zip of a 200 MB logs folder against `zip -r -6` of the
// same folder, and a dump.log extract of 500 thousand lines against
// `tail -n 500000 FILE > OUT`, side by side in one run. Prints figures; judges
// nothing.
//
//     bench_pacote [LOGS_MB] [EXTRACT_LINES]      default: 200 500000
//
// Everything is generated in a temporary folder (TMPDIR or /tmp) and deleted at the end.
#include "platform/plataforma.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "bundle/pacote.h"
#include "client/comparacao_datas.h"
#include "client/corte_log.h"

static const int REPETICOES = 3;

static double agoraSegundos() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Standard-time fields, as the program reads the dump's timestamps.
static void dataDump(int64_t instante, char* saida) {
    time_t t = (time_t)(instante - (int64_t)timezone);
    struct tm campos;
    gmtime_r(&t, &campos);
    strftime(saida, 20, "%d/%m/%Y %H:%M:%S", &campos);
}

static const char* const CONTEUDOS[6] = {
    "s_connect: connected srv1.exemplo.com.br:443 apos 2 tentativas",
    "SSL_write: 4096 bytes sent to socket, sent to TLS, 0 byte(s) pendentes",
    "SSL_read: 301 bytes recebidos do servidor srv2.exemplo.com.br",
    "heartbeat ok, fila vazia, 0 pendencias",
    "Dec 20 05:40:59 [INFO] validarArquivosTLS() - Linha 88 # sucesso ao validar",
    "5187/-2912/1365/-1573/4693/2340/-2912/1365/8398/-1573/6083/3627/-13",
};

// Log-like text of about 'bytes' bytes, lines dated up to now.
static void escreverTexto(const std::string& caminho, int64_t bytes, int64_t agora, int64_t passo) {
    FILE* f = fopen(caminho.c_str(), "wb");
    if (!f) { perror(caminho.c_str()); exit(1); }
    std::vector<std::string> linhas;
    int64_t escritos = 0;
    for (int64_t i = 0; escritos < bytes; i++) {
        char data[20], linha[256];
        dataDump(agora - (bytes / 100 - i) * passo / 1000, data);
        int n = snprintf(linha, sizeof linha, "%s %06lld %s\n", data, (long long)(i % 1000000), CONTEUDOS[i % 6]);
        fwrite(linha, 1, (size_t)n, f);
        escritos += n;
    }
    fclose(f);
}

static int64_t linhasDump(const std::string& caminho, int64_t quantidade, int64_t agora) {
    FILE* f = fopen(caminho.c_str(), "wb");
    if (!f) { perror(caminho.c_str()); exit(1); }
    fputs("primeira linha, nunca examinada\n", f);
    // The newest 'quantidade' lines fall inside 72 hours, then 1000 older ones before them.
    int64_t janela = 72 * 3600 - 60;
    for (int64_t i = -1000; i < quantidade; i++) {
        int64_t idade = i < 0 ? janela + 3600 + (-i) : janela - (janela * i) / quantidade;
        char data[20];
        dataDump(agora - idade, data);
        fprintf(f, "%s %s\r\n", data, CONTEUDOS[(i + 1000) % 6]);
    }
    fclose(f);
    return quantidade + 1001;
}

static double medianaSegundos(const std::function<void()>& f) {
    std::vector<double> tempos;
    for (int i = 0; i < REPETICOES; i++) {
        double t0 = agoraSegundos();
        f();
        tempos.push_back(agoraSegundos() - t0);
    }
    std::sort(tempos.begin(), tempos.end());
    return tempos[tempos.size() / 2];
}

static void comando(const std::string& linha) {
    if (system(linha.c_str()) != 0) {
        fprintf(stderr, "failed: %s\n", linha.c_str());
        exit(1);
    }
}

int main(int argc, char** argv) {
    int64_t megabytes = argc > 1 ? atoll(argv[1]) : 200;
    int64_t linhasExtrato = argc > 2 ? atoll(argv[2]) : 500000;
    tzset();
    const char* tmp = getenv("TMPDIR");
    std::string modelo = std::string(tmp && *tmp ? tmp : "/tmp") + "/vexdiag-bench-pacote-XXXXXX";
    std::vector<char> nome(modelo.begin(), modelo.end());
    nome.push_back('\0');
    if (!mkdtemp(nome.data())) { perror("mkdtemp"); return 1; }
    std::string pasta = nome.data();
    if (chdir(pasta.c_str()) != 0) return 1;
    comando("mkdir -p logs 'Programas/Norvane/DEZAVEVUZ'");
    int64_t agora = (int64_t)time(nullptr);

    // A logs folder as a PDV leaves it: the main and data logs, the diag log and two
    // big extracts, 200 MB in all.
    int64_t total = megabytes * 1000 * 1000;
    escreverTexto("logs/vexdiagnose.log", total * 15 / 100, agora, 500);
    escreverTexto("logs/vexdiagnose.data", total * 45 / 100, agora, 500);
    escreverTexto("logs/vexdiagnose.diag", 4096, agora, 500);
    escreverTexto("logs/outPutFileDiag.log", total * 25 / 100, agora, 500);
    escreverTexto("logs/dumpDiag.log", total * 15 / 100, agora, 500);

    printf("bundle of a %lld MB logs folder (median of %d):\n", (long long)megabytes, REPETICOES);
    double nosso = medianaSegundos([] { adicionarAoZip("vxe-bench.zip"); });
    double zip = medianaSegundos([] { comando("rm -f ref.zip && zip -q -r -6 ref.zip logs"); });
    comando("ls -l vxe-bench.zip ref.zip | awk '{print \"  \" $5 \" bytes  \" $9}'");
    printf("  adicionarAoZip        %8.3f s\n", nosso);
    printf("  zip -r -6             %8.3f s\n", zip);
    printf("  ratio                 %8.2fx\n", nosso / zip);

    comando("rm -f logs/* vxe-bench.zip ref.zip");
    comando("touch logs/vexdiagnose.diag");
    std::string instalacao = pasta + "/Programas/Norvane/DEZAVEVUZ";
    int64_t linhas = linhasDump(instalacao + "/dump.log", linhasExtrato, agora);
    setenv("PROGRAMFILES(X86)", (pasta + "/Programas").c_str(), 1);
    printf("dump.log extract, %lld of %lld lines inside 72 hours (median of %d):\n", (long long)linhasExtrato,
           (long long)linhas, REPETICOES);
    double corte = medianaSegundos([] { cortarDump(); });
    std::string dump = instalacao + "/dump.log";
    double soCorte = medianaSegundos([&] { liberarCorteLog(cortarLog(dump.c_str(), compararDataFormatoDump, HORAS_EXTRATO)); });
    std::string tail = "tail -n " + std::to_string(linhasExtrato) + " '" + instalacao + "/dump.log' > saida_tail.log";
    double referencia = medianaSegundos([&] { comando(tail); });
    comando("wc -l logs/dumpDiag.log saida_tail.log | head -2 | awk '{print \"  \" $1 \" lines  \" $2}'");
    printf("  cortarDump            %8.3f s\n", corte);
    printf("    of which the cut    %8.3f s\n", soCorte);
    printf("  tail -n %lld > OUT    %8.3f s\n", (long long)linhasExtrato, referencia);
    printf("  ratio                 %8.2fx\n", corte / referencia);

    if (chdir("/") != 0) return 1;
    comando("rm -rf '" + pasta + "'");
    return 0;
}
