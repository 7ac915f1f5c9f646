// The support bundle: the zip of a 200 MB logs folder against `zip -r -6` of the
// same folder (the peer) and against zlib's level 6 alone over the same bytes and
// `pigz -6` (the floor), with each one's peak memory; then a folder whose data log
// is 1.5 GB, packed whole; and a dump.log extract of 500 thousand lines against
// `tail -n 500000 FILE > OUT`, side by side in one run. Prints figures; judges
// nothing.
//
//     bench_pacote [LOGS_MB] [EXTRACT_LINES] [BIG_DATA_LOG_MB]   default: 200 500000 1500
//
// Everything is generated in a temporary folder (TMPDIR or /tmp) and deleted at the end.
#include "platform/plataforma.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "bundle/pacote.h"
#include "client/corte_log.h"
#include "datas/comparacao_datas.h"
#include "platform/plat_thread.h"

static const int REPETICOES = 3;
// The bundle's runs are short and the machine is shared: more of them.
static const int REPETICOES_PACOTE = 7;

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

// One run's figures, from a child process: its wall time and its own peak
// resident memory (getrusage of the process that did the work).
struct Medida {
    double segundos;
    double picoMiB;
};

static Medida medirEmFilho(const std::function<void()>& f) {
    int canal[2];
    if (pipe(canal) != 0) exit(1);
    fflush(stdout);  // or the child would print what is still buffered again
    double t0 = agoraSegundos();
    pid_t filho = fork();
    if (filho == 0) {
        close(canal[0]);
        f();
        // A command's peak is that of the processes it ran.
        struct rusage uso, filhos;
        getrusage(RUSAGE_SELF, &uso);
        getrusage(RUSAGE_CHILDREN, &filhos);
        double pico = std::max(uso.ru_maxrss, filhos.ru_maxrss) / 1024.0;
        if (write(canal[1], &pico, sizeof pico) != sizeof pico) _exit(1);
        _exit(0);
    }
    close(canal[1]);
    Medida m = {0, -1};
    if (read(canal[0], &m.picoMiB, sizeof m.picoMiB) != sizeof m.picoMiB) m.picoMiB = -1;
    close(canal[0]);
    int estado = 0;
    waitpid(filho, &estado, 0);
    m.segundos = agoraSegundos() - t0;
    return m;
}

// Median, fastest and slowest of several runs, and the highest peak.
struct Serie {
    double mediana, minimo, maximo, picoMiB;
};

static Serie serie(const std::function<void()>& f, int vezes) {
    std::vector<double> tempos;
    double pico = 0;
    for (int i = 0; i < vezes; i++) {
        Medida m = medirEmFilho(f);
        tempos.push_back(m.segundos);
        if (m.picoMiB > pico) pico = m.picoMiB;
    }
    std::sort(tempos.begin(), tempos.end());
    return Serie{tempos[tempos.size() / 2], tempos.front(), tempos.back(), pico};
}

static void imprimirSerie(const char* nome, const Serie& s, const Serie& nosso) {
    printf("  %-26s %7.3f s  (%.3f-%.3f, spread %4.1f%%)  peak %6.1f MiB  program/this %5.2fx\n", nome, s.mediana,
           s.minimo, s.maximo, 100.0 * (s.maximo - s.minimo) / s.mediana, s.picoMiB, nosso.mediana / s.mediana);
}

// The floor: zlib's level 6 alone over the files of the folder, read in blocks,
// the stream thrown away, one file after another on one thread.
static void deflateSozinho(const std::vector<std::string>& arquivos) {
    static unsigned char entrada[1 << 20], saida[1 << 20];
    for (const std::string& caminho : arquivos) {
        FILE* f = fopen(caminho.c_str(), "rb");
        if (!f) exit(1);
        z_stream z = {};
        deflateInit2(&z, 6, Z_DEFLATED, -MAX_WBITS, 9, Z_DEFAULT_STRATEGY);
        size_t n;
        int fluxo = Z_NO_FLUSH;
        do {
            n = fread(entrada, 1, sizeof entrada, f);
            fluxo = n < sizeof entrada ? Z_FINISH : Z_NO_FLUSH;
            z.next_in = entrada;
            z.avail_in = (uInt)n;
            do {
                z.next_out = saida;
                z.avail_out = sizeof saida;
                deflate(&z, fluxo);
            } while (z.avail_out == 0);
        } while (fluxo != Z_FINISH);
        deflateEnd(&z);
        fclose(f);
    }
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
    fflush(stdout);
    if (system(linha.c_str()) != 0) {
        fprintf(stderr, "failed: %s\n", linha.c_str());
        exit(1);
    }
}

int main(int argc, char** argv) {
    int64_t megabytes = argc > 1 ? atoll(argv[1]) : 200;
    int64_t linhasExtrato = argc > 2 ? atoll(argv[2]) : 500000;
    int64_t grandeMb = argc > 3 ? atoll(argv[3]) : 1500;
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

    std::vector<std::string> arquivos = {"logs/vexdiagnose.log", "logs/vexdiagnose.data", "logs/vexdiagnose.diag",
                                         "logs/outPutFileDiag.log", "logs/dumpDiag.log"};
    std::string listaPigz;
    for (const std::string& a : arquivos) listaPigz += " " + a;
    // Page cache warm for everyone.
    comando("cat logs/* > /dev/null");
    printf("bundle of a %lld MB logs folder, %u cores (median of %d, fastest-slowest, peak resident memory):\n",
           (long long)megabytes, platQuantidadeNucleos(), REPETICOES_PACOTE);
    Serie nosso = serie([] { adicionarAoZip("vxe-bench.zip"); }, REPETICOES_PACOTE);
    Serie zip = serie([] { comando("rm -f ref.zip && zip -q -r -6 ref.zip logs"); }, REPETICOES_PACOTE);
    Serie zlib = serie([&] { deflateSozinho(arquivos); }, REPETICOES_PACOTE);
    int temPigz = system("command -v pigz > /dev/null") == 0;
    Serie pigz = {};
    if (temPigz) pigz = serie([&] { comando("pigz -6 -c" + listaPigz + " > /dev/null"); }, REPETICOES_PACOTE);
    comando("ls -l vxe-bench.zip ref.zip | awk '{print \"  \" $5 \" bytes  \" $9}'");
    comando("unzip -tqq vxe-bench.zip && echo '  unzip -t vxe-bench.zip: no errors'");
    imprimirSerie("adicionarAoZip (program)", nosso, nosso);
    imprimirSerie("zip -r -6 (peer)", zip, nosso);
    imprimirSerie("zlib -6, one thread (floor)", zlib, nosso);
    if (temPigz) imprimirSerie("pigz -6, all cores (floor)", pigz, nosso);
    else printf("  pigz not installed: no pigz floor\n");

    // One data log of 1.5 GB, as a PDV that logs a lot leaves it: packed whole, in
    // bounded memory.
    comando("rm -f logs/* vxe-bench.zip ref.zip");
    escreverTexto("logs/vexdiagnose.data", grandeMb * 1000 * 1000, agora, 50);
    escreverTexto("logs/vexdiagnose.log", 1000 * 1000, agora, 500);
    Medida grande = medirEmFilho([] { adicionarAoZip("vxe-grande.zip"); });
    printf("bundle with a %lld MB data log:\n", (long long)grandeMb);
    comando("ls -l vxe-grande.zip | awk '{print \"  \" $5 \" bytes  \" $9}'");
    printf("  adicionarAoZip             %7.3f s  peak %6.1f MiB\n", grande.segundos, grande.picoMiB);
    comando("unzip -tqq vxe-grande.zip && echo '  unzip -t: no errors' && unzip -l vxe-grande.zip | "
            "awk '$4 == \"vexdiagnose.data\" {print \"  vexdiagnose.data entry: \" $1 \" bytes\"}' && "
            "echo \"  vexdiagnose.data on disk: $(stat -c %s logs/vexdiagnose.data) bytes (it grows while packed)\"");
    comando("rm -f vxe-grande.zip");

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
