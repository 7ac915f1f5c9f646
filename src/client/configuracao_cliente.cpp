#include "platform/plataforma.h"

#include "client/configuracao_cliente.h"
#include "client/desembaralhamento.h"
#include "log/log.h"
#include "log/memoria.h"
#include "log/textos.h"
#include "probes/instalacao.h"
#include "probes/registro.h"

char* textoDecodificado = nullptr;
ConnectConfig* conConfig = nullptr;

char* getCrypto() {
    const char* F = "getCrypto";
    char* pasta = getPathVexTls();
    if (!pasta) return nullptr;
    char* caminho = (char*)logME(1024);
    if (!caminho) {
        free_s(pasta);
        return nullptr;
    }
    concat_strings(caminho, 1024, 3, pasta, "\\", "crypto.txt");
    free_s(pasta);

    PlatArquivoLido lido = platLerArquivoInteiro(caminho, INT64_MAX, PLAT_LER_VAZIO_FALHA);
    if (!lido.dados) {
        if (lido.falha == PLAT_LEITURA_ABRIR) logData(NIVEL_ERROR, F, 51, "Erro ao abrir o arquivo %s", caminho);
        else if (lido.falha == PLAT_LEITURA_VAZIO) logData(NIVEL_ERROR, F, 62, "Arquivo %s está vazio", caminho);
        // A size beyond the address space cannot be held either: told as a failed allocation.
        else if (lido.falha == PLAT_LEITURA_MEMORIA) logFalhaDeAlocacao();
        else logData(NIVEL_ERROR, F, 80, "Erro ao ler o arquivo %s", caminho);
        free_s(caminho);
        return nullptr;
    }
    char* conteudo = lido.dados;
    size_t tamanho = lido.tamanho;
    // Only a final line end is dropped: a file written without one keeps its last
    // field, as the support program reads it.
    size_t fim = tamanho;
    if (fim > 0 && conteudo[fim - 1] == '\n') fim--;
    if (fim > 0 && conteudo[fim - 1] == '\r' && fim < tamanho) fim--;
    conteudo[fim] = '\0';
    free_s(caminho);
    return conteudo;
}

int configuracaoPlausivel(const char* texto) {
    return texto && (strstr(texto, "debug") || strstr(texto, "failover") || strstr(texto, "TIMEOUTconnect"));
}

char* getCryptoDesencriptada() {
    if (textoDecodificado) return textoDecodificado;
    char* crypto = getCrypto();
    if (crypto) {
        logData(NIVEL_INFO, "getCryptoDesencriptada", 149, "file cryto : %s", crypto);
        char* id = obterIdTls();
        if (!id) {
            free_s(crypto);
        } else {
            char* decodificado = desencriptarEDecriptarBase64(crypto, idTlsComoInteiro(id));
            if (configuracaoPlausivel(decodificado)) {
                if (textoDecodificado) free_s(textoDecodificado);
                textoDecodificado = decodificado;
                return textoDecodificado;
            }
            if (decodificado) free_s(decodificado);
        }
    }
    logFalhaDeAlocacao();
    return nullptr;
}

ConnectConfig* getConnectConfig() {
    const char* F = "getConnectConfig";
    if (conConfig) return conConfig;
    char* texto = getCryptoDesencriptada();
    if (!texto) {
        logFalhaDeAlocacao();
        return nullptr;
    }
    ConnectConfig* config = (ConnectConfig*)logME(sizeof(ConnectConfig));
    if (!config) return nullptr;
    memset(config, 0, sizeof *config);
    parseConnectConfig(texto, config);
    logData(NIVEL_INFO, F, 67, "conConfig count %i", config->count);
    logData(NIVEL_INFO, F, 68, "conConfig outPutFile  %s", config->outPutFile ? config->outPutFile : "(null)");
    if (!config->outPutFile) {
        logData(NIVEL_ERROR, F, 72, "Falha no parse config ponteiro null presente ");
        for (int i = 0; i < config->count; i++) free_s(config->connect[i]);
        free_s(config);
        return nullptr;
    }
    conConfig = config;
    return conConfig;
}

// The output file is read, and shipped in the support bundle, from the client's own
// folder: a value that names a place outside it is refused.
static int saiDaPasta(const char* valor) {
    if (valor[0] == '/' || valor[0] == '\\') return 1;
    if (((valor[0] >= 'A' && valor[0] <= 'Z') || (valor[0] >= 'a' && valor[0] <= 'z')) && valor[1] == ':') return 1;
    const char* componente = valor;
    while (*componente) {
        const char* fim = componente;
        while (*fim && *fim != '/' && *fim != '\\') fim++;
        // Windows drops trailing dots and spaces from a name, so ".. " is "..".
        int pontos = 0, outros = 0;
        for (const char* c = componente; c < fim; c++) {
            if (*c == '.') pontos++;
            else if (*c != ' ') outros++;
        }
        if (pontos >= 2 && outros == 0) return 1;
        componente = *fim ? fim + 1 : fim;
    }
    return 0;
}

// One "name = value" line (its line end already cut off).
static void lerLinha(char* linha, ConnectConfig* config) {
    const char* F = "parseConnectConfig";
    while (ehEspaco((unsigned char)*linha)) linha++;
    if (!*linha) return;
    // Trailing white space goes first, so that "connect = " has no value at all.
    char* fim = linha + strlen(linha);
    while (fim > linha && ehEspaco((unsigned char)fim[-1])) *--fim = '\0';
    // The name runs up to the first "=" (leading ones skipped), the value up to the
    // next one; a run of "=" counts as one.
    char* nome = linha;
    while (*nome == '=') nome++;
    char* p = nome;
    while (*p && *p != '=') p++;
    if (!*p || p == nome) return;
    *p++ = '\0';
    while (*p == '=') p++;
    char* valor = p;
    while (*p && *p != '=') p++;
    if (p == valor) return;
    *p = '\0';
    nome = trim(nome);
    valor = trim(valor);

    if (strcmp(nome, "connect") == 0) {
        if (config->count >= MAX_CONNECT) {
            logData(NIVEL_WARNING, F, 40, "linha connect alem do limite de %d servidores ignorada: %s", MAX_CONNECT,
                    valor);
            return;
        }
        char* copia = mallocString(valor);
        if (!copia) return;
        config->connect[config->count++] = copia;
    } else if (strcmp(nome, "output") == 0) {
        if (saiDaPasta(valor)) {
            logData(NIVEL_WARNING, F, 50, "valor de output fora da pasta do cliente recusado: %s", valor);
            return;
        }
        char* copia = mallocString(valor);
        if (!copia) return;
        if (config->outPutFile) free_s(config->outPutFile);
        config->outPutFile = copia;
    }
}

void parseConnectConfig(char* texto, ConnectConfig* config) {
    config->count = 0;
    if (!texto) return;
    // Each line is worked on in a copy, so that the cached text stays whole for its
    // other readers. Text after the last line end is not read.
    const char* inicio = texto;
    while (const char* fim = strchr(inicio, '\n')) {
        size_t tamanho = (size_t)(fim - inicio);
        char* linha = (char*)logME(tamanho + 1);
        if (!linha) return;
        memcpy(linha, inicio, tamanho);
        linha[tamanho] = '\0';
        lerLinha(linha, config);
        free_s(linha);
        inicio = fim + 1;
    }
}

void esquecerTextoDecodificado() {
    if (textoDecodificado) free_s(textoDecodificado);
    textoDecodificado = nullptr;
}

void esquecerConConfig() {
    if (!conConfig) return;
    for (int i = 0; i < conConfig->count; i++) free_s(conConfig->connect[i]);
    if (conConfig->outPutFile) free_s(conConfig->outPutFile);
    free_s(conConfig);
    conConfig = nullptr;
}
