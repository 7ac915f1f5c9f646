#include "platform/plataforma.h"

#include "bundle/pacote.h"
#include "client/configuracao_cliente.h"
#include "client/corte_log.h"
#include "datas/comparacao_datas.h"
#include "datas/leitura_reversa.h"
#include "log/gravacao.h"
#include "log/log.h"
#include "log/memoria.h"
#include "log/textos.h"
#include "probes/instalacao.h"

char* concatFileVEx(const char* nome) {
    char* pasta = getPathVexTls();
    if (!pasta) {
        logData(NIVEL_INFO, "concatFileVEx", 25, "retornando null");
        return nullptr;
    }
    char* caminho = (char*)logME(1024);
    if (!caminho) {
        free_s(pasta);
        return nullptr;
    }
    if (concat_strings(caminho, 1024, 3, pasta, "\\", nome)) {
        free_s(pasta);
        logData(NIVEL_INFO, "concatFileVEx", 41, "concat %s ", caminho);
        return caminho;
    }
    free_s(pasta);
    free_s(caminho);
    logData(NIVEL_INFO, "concatFileVEx", 47, "retornando null");
    return nullptr;
}

// The extract as the cut walks: each kept line, newest first, without its carriage
// returns, one per line, through one buffer. The file is made at the first line,
// appended to like line-by-line appends would: the same bytes.
struct EscritaDoExtrato {
    const char* caminho;
    FILE* arquivo;
    int abriu;
    size_t usado;
    int erro;  // the first open or write that failed: the extract is not whole
};

static char bufferEscrita[1 << 20];

static void despejar(EscritaDoExtrato* e) {
    if (e->usado && e->arquivo && !e->erro) {
        errno = 0;
        if (fwrite(bufferEscrita, 1, e->usado, e->arquivo) != e->usado) e->erro = platErroDeEscrita();
    }
    e->usado = 0;
}

static void acrescentar(EscritaDoExtrato* e, const char* p, size_t n) {
    while (n) {
        if (e->usado == sizeof bufferEscrita) despejar(e);
        size_t k = sizeof bufferEscrita - e->usado;
        if (k > n) k = n;
        memcpy(bufferEscrita + e->usado, p, k);
        e->usado += k;
        p += k;
        n -= k;
    }
}

// The bytes without carriage returns (and without NULs when they hold some).
static void acrescentarSemRetornos(EscritaDoExtrato* e, const char* p, size_t n, int comNulos) {
    const char* fim = p + n;
    while (p < fim) {
        const char* q = (const char*)memchr(p, '\r', (size_t)(fim - p));
        if (!q) q = fim;
        if (comNulos) {
            const char* z = (const char*)memchr(p, '\0', (size_t)(q - p));
            if (z) q = z;
        }
        acrescentar(e, p, (size_t)(q - p));
        p = q < fim ? q + 1 : fim;
    }
}

static void escreverLinha(const PedacoDeLinha* linha, void* contexto) {
    EscritaDoExtrato* e = (EscritaDoExtrato*)contexto;
    if (!e->abriu) {
        e->abriu = 1;
        // Never through a link planted under the extract's name.
        e->arquivo = platAbrirArquivoProprio(e->caminho, "a");
        if (e->arquivo) setvbuf(e->arquivo, nullptr, _IONBF, 0);
        else e->erro = errno ? errno : EIO;
    }
    if (!e->arquivo || e->erro) return;
    acrescentarSemRetornos(e, linha->noBloco, linha->nBloco, linha->comNulos);
    acrescentarSemRetornos(e, linha->resto, linha->nResto, 0);
    acrescentar(e, "\n", 1);
}

static void cortarParaExtrato(const char* funcao, const char* caminho, ComparadorDeData comparar, int linhaFalhaCorte,
                              const char* extrato, const char* formatoTempo, int64_t inicio) {
    EscritaDoExtrato e = {extrato, nullptr, 0, 0, 0};
    int64_t linhas = cortarLogPorLinha(caminho, comparar, HORAS_EXTRATO, escreverLinha, &e);
    despejar(&e);
    if (e.arquivo) {
        errno = 0;
        if (fclose(e.arquivo) != 0 && !e.erro) e.erro = platErroDeEscrita();
    }
    if (e.erro) {
        // An extract cut short would pass for the client's whole last 72 hours: it is
        // removed, never packed cut.
        if (e.arquivo) platRemoverArquivo(extrato);
        char motivo[256];
        platTextoDoErro(e.erro, motivo, sizeof motivo);
        logData(NIVEL_ERROR, funcao, linhaFalhaCorte + 1, "extrato %s não pôde ser gravado inteiro (%s): removido",
                extrato, motivo);
        relatarFalhaDeGravacao(extrato, e.erro);
        return;
    }
    if (linhas < 0) {
        // A cut that failed half-way leaves no extract, as one that never began.
        if (e.arquivo) platRemoverArquivo(extrato);
        logData(NIVEL_ERROR, funcao, linhaFalhaCorte, "cortarLog return null");
        return;
    }
    logMain(formatoTempo, (double)(platRelogioMs() - inicio) / 1000.0);
}

// An extract left by an earlier run goes before anything else: when this run cannot
// cut the log, the bundle must not carry the old extract as if it were this run's.
// A link planted under the name goes too (the link, not what it points at), even one
// that points nowhere.
static void removerExtratoAnterior(const char* extrato) {
    if (platTipoDeEntrada(extrato) != PLAT_ENTRADA_AUSENTE) platRemoverArquivo(extrato);
}

void cortarOut() {
    int64_t inicio = platRelogioMs();
    removerExtratoAnterior(ARQUIVO_EXTRATO_OUT);
    ConnectConfig* config = getConnectConfig();
    if (!config) {
        logData(NIVEL_ERROR, "cortarOut", 313, "getConnectConfig return null");
        return;
    }
    char* caminho = concatFileVEx(config->outPutFile);
    if (!caminho) {
        logData(NIVEL_ERROR, "cortarOut", 321, "concatFileVex return null");
        return;
    }
    cortarParaExtrato("cortarOut", caminho, compararDataFormatoLog, 330, ARQUIVO_EXTRATO_OUT,
                      "Tempo de corte out: %f segundos", inicio);
    free_s(caminho);
}

void cortarDump() {
    int64_t inicio = platRelogioMs();
    removerExtratoAnterior(ARQUIVO_EXTRATO_DUMP);
    char* caminho = concatFileVEx("dump.log");
    if (!caminho) {
        logData(NIVEL_ERROR, "cortarDump", 364, "concatFileVex return null");
        return;
    }
    cortarParaExtrato("cortarDump", caminho, compararDataFormatoDump, 372, ARQUIVO_EXTRATO_DUMP,
                      "Tempo de corte dump: %f segundos", inicio);
    free_s(caminho);
}
