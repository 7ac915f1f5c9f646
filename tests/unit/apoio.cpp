/*
 * Gives the unit tests a common footing: reading and writing files, decoding the data log, making
 * allocations or file opens fail on demand, and running each test in its own folder. The failures
 * work by pointing entries of platChamadas at wrappers that consult file-level state, which stays
 * in force until restaurarChamadas. A listener added in main wraps each test: it saves the
 * environment and working folder, moves into a new folder, and afterwards undoes the process-wide
 * changes. The relative "logs" paths used here depend on that move.
 */
#include "platform/plataforma.h"
#include "platform/plat_registro.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "apoio.h"
#include "app/estado.h"
#include "client/configuracao_cliente.h"
#include "client/corte_log.h"
#include "datas/conversao_hora.h"
#include "log/gravacao.h"
#include "log/log.h"
#include "probes/registro.h"
#include "resultados/progresso.h"
#include "resultados/resultados.h"
#include "settings/configuracoes.h"

extern char** environ;

// A file that can't be opened gives an empty string, the same as an empty file.
std::string lerArquivo(const std::string& caminho) {
    std::ifstream f(caminho, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

void escreverArquivo(const std::string& caminho, const std::string& conteudo) {
    std::ofstream f(caminho, std::ios::binary);
    f << conteudo;
}

// A last line without a line feed still counts, and a closing line feed adds no empty line.
std::vector<std::string> linhasDe(const std::string& caminho) {
    std::vector<std::string> linhas;
    std::string texto = lerArquivo(caminho), linha;
    std::stringstream s(texto);
    while (std::getline(s, linha)) linhas.push_back(linha);
    return linhas;
}

// Undoes the data log's scrambling independently of the program: each number n at
// position i gives the byte (n / 13 + i) / 7.
std::vector<std::string> linhasLogDados() {
    std::vector<std::string> saida;
    for (const std::string& entrada : linhasDe("logs/vexdiagnose.data")) {
        std::string plano;
        std::stringstream s(entrada);
        std::string campo;
        long i = 0;
        while (std::getline(s, campo, '/')) {
            long n = std::stol(campo);
            // For example 5902 at position 1 gives 454, plus 1 is 455, over 7 is 65, the byte 'A'.
            // A negative number gives a byte of 0x80 or above: -5551 at position 0 gives -427,
            // then -61, which is 0xC3.
            plano.push_back((char)(signed char)((n / 13 + i) / 7));
            i++;
        }
        saida.push_back(plano);
    }
    return saida;
}

// Counts lines, not occurrences: a line holding the text twice adds one.
int contarNoLogDados(const std::string& trecho) {
    int n = 0;
    for (const std::string& l : linhasLogDados())
        if (l.find(trecho) != std::string::npos) n++;
    return n;
}

static std::string pastaAtual;
std::string pastaDoTeste() { return pastaAtual; }

// Receives the call's index, counted from 0 across malloc, calloc and realloc together, and the
// size in bytes; true makes that call fail.
static bool (*predicadoFalha)(size_t, size_t) = nullptr;
static size_t contadorAlocacoes = 0;
static std::string trechoAbertura;

static void* mallocFalho(size_t t) {
    if (predicadoFalha && predicadoFalha(contadorAlocacoes++, t)) return nullptr;
    return malloc(t);
}
static void* callocFalho(size_t n, size_t t) {
    if (predicadoFalha && predicadoFalha(contadorAlocacoes++, n * t)) return nullptr;
    return calloc(n, t);
}
static void* reallocFalho(void* b, size_t t) {
    // Returning before the real realloc leaves the old block valid and still the caller's, as a
    // genuine failure does.
    if (predicadoFalha && predicadoFalha(contadorAlocacoes++, t)) return nullptr;
    return realloc(b, t);
}
static FILE* fopenFalho(const char* caminho, const char* modo) {
    // Matches any part of the path, whatever the mode; an empty text turns the failure off.
    if (!trechoAbertura.empty() && strstr(caminho, trechoAbertura.c_str())) {
        errno = EACCES;
        return nullptr;
    }
    return fopen(caminho, modo);
}

void falharAlocacoes(bool (*falhar)(size_t, size_t)) {
    predicadoFalha = falhar;
    // Restarting the count lets a predicate such as "index equals 2" mean the third allocation
    // from here.
    contadorAlocacoes = 0;
    platChamadas.malloc = mallocFalho;
    platChamadas.calloc = callocFalho;
    platChamadas.realloc = reallocFalho;
}

void falharAbertura(const char* trecho) {
    trechoAbertura = trecho;
    platChamadas.fopen = fopenFalho;
}

void restaurarChamadas() {
    predicadoFalha = nullptr;
    trechoAbertura.clear();
    platRestaurarChamadas();
}

void esquecerCaches() {
    esquecerIdTls();
    esquecerTextoDecodificado();
    esquecerConConfig();
    esquecerCorteLogCache();
    esquecerConversoesDeHora();
    descartarConfiguracoes();
    esquecerFalhasDeGravacao();
}

// The environment as a list of "NAME=value", and put back from one.
static std::vector<std::string> copiaDoAmbiente() {
    std::vector<std::string> copia;
    // The list itself may be null after clearenv.
    for (char** v = environ; v && *v; v++) copia.push_back(*v);
    return copia;
}

static void reporAmbiente(const std::vector<std::string>& copia) {
    if (copiaDoAmbiente() == copia) return;
    // Clearing first also drops the variables a test added, which setting the saved ones alone
    // would leave.
    clearenv();
    for (const std::string& par : copia) {
        // Splits at the first equals sign, so "A=b=c" restores A as "b=c".
        size_t igual = par.find('=');
        if (igual == std::string::npos) continue;
        setenv(par.substr(0, igual).c_str(), par.c_str() + igual + 1, 1);
    }
    tzset();  // TZ may have been among them
}

static void removerArvore(const std::string& caminho) {
    std::string comando = "rm -rf '" + caminho + "'";
    if (system(comando.c_str()) != 0) fprintf(stderr, "could not remove %s\n", caminho.c_str());
}

// Every test runs in a fresh scratch folder holding an empty logs folder; the folder
// is kept when the test fails, for a look at its logs. What a test changed of the
// process is undone at its end, so that the whole binary runs as one process.
class PastaPorTeste : public testing::EmptyTestEventListener {
    std::string origem;
    std::vector<std::string> ambiente;
    void OnTestStart(const testing::TestInfo&) override {
        ambiente = copiaDoAmbiente();
        char atual[4096];
        origem = getcwd(atual, sizeof atual) ? atual : ".";
        const char* base = getenv("TMPDIR");
        std::string modelo = std::string(base && *base ? base : "/tmp") + "/vexdiag-unit-XXXXXX";
        // mkdtemp writes the final name over the X's, so it needs a writable, NUL-terminated
        // buffer.
        std::vector<char> nome(modelo.begin(), modelo.end());
        nome.push_back('\0');
        if (!mkdtemp(nome.data())) abort();
        pastaAtual = nome.data();
        if (chdir(pastaAtual.c_str()) != 0) abort();
        mkdir("logs", 0777);
    }
    void OnTestEnd(const testing::TestInfo& info) override {
        // Comes first so that the cleanup below runs with real allocations and opens.
        restaurarChamadas();
        limparArraysGlobais();
        esquecerUltimoResultado();
        definirRelatorDeResultados(nullptr);
        limparProgresso();
        esquecerCaches();
        religarLogsDeArquivo();
        platRegDefinirRelator(nullptr);
        esquecerEstadoDaEntrada();
        reporAmbiente(ambiente);
        // Leaves the folder before it is removed; a relative TMPDIR also resolves again only from
        // here.
        if (chdir(origem.c_str()) != 0) abort();
        if (info.result()->Passed()) removerArvore(pastaAtual);
        else fprintf(stderr, "scratch folder kept: %s\n", pastaAtual.c_str());
    }
};

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    // The listener list takes ownership of the object and deletes it.
    testing::UnitTest::GetInstance()->listeners().Append(new PastaPorTeste);
    return RUN_ALL_TESTS();
}
