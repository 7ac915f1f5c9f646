#include "platform/plataforma.h"

#include "bundle/pacote.h"
#include "client/comparacao_datas.h"
#include "client/configuracao_cliente.h"
#include "client/corte_log.h"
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

// Removes every line feed and carriage return from the line, wherever they stand.
static size_t semQuebras(char* linha) {
    size_t j = 0;
    for (size_t i = 0; linha[i]; i++)
        if (linha[i] != '\n' && linha[i] != '\r') linha[j++] = linha[i];
    linha[j] = '\0';
    return j;
}

// Writes the cut's lines, newest first, one per line, into the extract. The file is
// opened once for all of them: the same bytes as appending line by line.
static void escreverExtrato(StructCorteLog* corte, const char* extrato) {
    FILE* arquivo = corte->quantidadeLinhas > 0 ? platAbrirArquivo(extrato, "a") : nullptr;
    static char bufferEscrita[1 << 20];
    if (arquivo) setvbuf(arquivo, bufferEscrita, _IOFBF, sizeof bufferEscrita);
    for (int64_t i = 0; i < corte->quantidadeLinhas; i++) {
        char* linha = corte->linhas[i];
        if (arquivo) {
            semQuebras(linha);
            fputs(linha, arquivo);
            fputc('\n', arquivo);
        }
        free_s(linha);
        corte->linhas[i] = nullptr;
    }
    corte->quantidadeLinhas = 0;
    if (arquivo) fclose(arquivo);
}

static void cortarParaExtrato(const char* funcao, const char* caminho, ComparadorDeData comparar, int linhaFalhaCorte,
                              const char* extrato, const char* formatoTempo, int64_t inicio) {
    StructCorteLog* corte = cortarLog(caminho, comparar, HORAS_EXTRATO);
    if (!corte) {
        logData(NIVEL_ERROR, funcao, linhaFalhaCorte, "cortarLog return null");
        return;
    }
    escreverExtrato(corte, extrato);
    liberarCorteLog(corte);
    logMain(formatoTempo, (double)(platRelogioMs() - inicio) / 1000.0);
}

// An extract left by an earlier run goes before anything else: when this run cannot
// cut the log, the bundle must not carry the old extract as if it were this run's.
static void removerExtratoAnterior(const char* extrato) {
    if (platExiste(extrato)) platRemoverArquivo(extrato);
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
