#include "platform/plataforma.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdarg>
#include <string>

#include "apoio_fuzz.h"
#include "log/log.h"
#include "log/memoria.h"

static std::string pasta;

static void removerPasta() {
    if (pasta.empty()) return;
    std::string comando = "rm -rf '" + pasta + "'";
    if (system(comando.c_str()) != 0) fprintf(stderr, "fuzz: scratch folder %s left behind\n", pasta.c_str());
}

void prepararFuzz() {
    static bool pronto = false;
    if (pronto) return;
    pronto = true;
    // The data log's lines dropped, the main and diag loggers print only: standard
    // output goes nowhere, so that libFuzzer's own lines on standard error stay readable.
    desviarLogsDeArquivo(nullptr);
    if (!freopen("/dev/null", "w", stdout)) abort();
    // A reader that falls back on standard input ("-") finds it empty.
    if (!freopen("/dev/null", "r", stdin)) abort();
    // The PDVs' zone, with its years of daylight saving, the same on every machine.
    setenv("TZ", "America/Sao_Paulo", 1);
    tzset();
    struct stat st;
    const char* raiz = stat("/dev/shm", &st) == 0 && S_ISDIR(st.st_mode) ? "/dev/shm" : "/tmp";
    char modelo[256];
    snprintf(modelo, sizeof modelo, "%s/vexfuzz-XXXXXX", raiz);
    if (!mkdtemp(modelo)) abort();
    pasta = modelo;
    atexit(removerPasta);
}

const std::string& pastaFuzz() {
    prepararFuzz();
    return pasta;
}

std::string escreverNaPasta(const char* nome, const uint8_t* dados, size_t tamanho) {
    std::string caminho = pastaFuzz() + "/" + nome;
    FILE* f = fopen(caminho.c_str(), "wb");
    if (!f) abort();
    if (tamanho && fwrite(dados, 1, tamanho, f) != tamanho) abort();
    if (fclose(f) != 0) abort();
    return caminho;
}

char* textoDaEntrada(const uint8_t* dados, size_t tamanho) {
    char* texto = (char*)platMalloc(tamanho + 1);
    if (!texto) abort();
    if (tamanho) memcpy(texto, dados, tamanho);
    texto[tamanho] = '\0';
    return texto;
}

void violacao(const char* formato, ...) {
    va_list args;
    va_start(args, formato);
    fputs("fuzz: ", stderr);
    vfprintf(stderr, formato, args);
    fputs("\n", stderr);
    va_end(args);
    abort();
}
