#include "platform/plataforma.h"

#include <cjson/cJSON.h>
#include <curl/curl.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include "log/log.h"
#include "log/memoria.h"
#include "log/textos.h"
#include "platform/plat_certificados.h"
#include "settings/configuracoes.h"
#include "web/cliente_http.h"

constexpr int TAMANHO_CORPO_UPDATE = 16383;
constexpr long LIMITE_CONEXAO_PADRAO = 30;
constexpr long LIMITE_TRANSFERENCIA_PADRAO = 120;

// A limit of the settings, or the default when it is not set.
static long limiteOuPadrao(long valor, long padrao) { return valor > 0 ? valor : padrao; }

size_t writeCallback(void* dados, size_t tamanhoElemento, size_t quantidade, void* buffer) {
    ResponseBuffer* resposta = (ResponseBuffer*)buffer;
    size_t novos = tamanhoElemento * quantidade;
    bool estoura = (tamanhoElemento != 0 && novos / tamanhoElemento != quantidade) ||
                   novos > SIZE_MAX - resposta->size - 1;
    char* maior = estoura ? nullptr : (char*)platRealloc(resposta->memory, resposta->size + novos + 1);
    if (!maior) {
        logFalhaDeAlocacao();
        return 0;
    }
    resposta->memory = maior;
    memcpy(resposta->memory + resposta->size, dados, novos);
    resposta->size += novos;
    resposta->memory[resposta->size] = '\0';
    return novos;
}

// The answer logged as the parser names it (its text, then its code, on two lines from
// the line given) and its record; when the record can't be had the text goes and
// logME's pair is logged.
static void* registroDaResposta(const char* funcao, int linha, const char* rotulo, char* texto, long httpCode,
                                size_t tamanho) {
    logData(NIVEL_INFO, funcao, linha, "%s : %s", rotulo, texto ? texto : "(null)");
    logData(NIVEL_INFO, funcao, linha + 1, "http Code : %ld", httpCode);
    void* resposta = platMalloc(tamanho);
    if (!resposta) {
        free_s(texto);
        logFalhaDeAlocacao();
    }
    return resposta;
}

JsonResponse* parseJson(char* texto, long httpCode) {
    JsonResponse* resposta =
        (JsonResponse*)registroDaResposta("parseJson", 223, "json", texto, httpCode, sizeof(JsonResponse));
    if (!resposta) return nullptr;
    resposta->json = nullptr;
    resposta->httpCode = httpCode;
    if (texto) {
        resposta->json = cJSON_Parse(texto);
        // The error position points into the text, so it is logged before the text goes.
        // Asked only after a failure: after a success the library offsets a null pointer.
        const char* erro = resposta->json ? nullptr : cJSON_GetErrorPtr();
        if (!resposta->json && erro) logData(NIVEL_ERROR, "parseJson", 245, "FALHA AO DAR PARSE NO JSON : %s\n", erro);
        free_s(texto);
    } else {
        free_s(texto);
    }
    return resposta;
}

HtmlResponse* parseHtml(char* texto, long httpCode) {
    HtmlResponse* resposta =
        (HtmlResponse*)registroDaResposta("parseHtml", 204, "html", texto, httpCode, sizeof(HtmlResponse));
    if (!resposta) return nullptr;
    resposta->html = texto;
    resposta->httpCode = httpCode;
    return resposta;
}

char* codificarParaUrl(const char* texto) {
    if (!texto) return nullptr;
    char* codificado = curl_easy_escape(nullptr, texto, (int)strlen(texto));
    if (!codificado) return nullptr;
    char* copia = mallocString(codificado);
    curl_free(codificado);
    return copia;
}

// ---------------------------------------------------------------- the library's trace

static const char* acharTrecho(const char* dados, size_t tamanho, const char* trecho, size_t n) {
    if (n == 0 || n > tamanho) return nullptr;
    for (size_t i = 0; i + n <= tamanho; i++)
        if (memcmp(dados + i, trecho, n) == 0) return dados + i;
    return nullptr;
}

void escreverRastro(FILE* destino, int tipo, const char* dados, size_t tamanho, const char* segredo) {
    const char* prefixo;
    switch (tipo) {
        case CURLINFO_TEXT: prefixo = "* "; break;
        case CURLINFO_HEADER_IN: prefixo = "< "; break;
        case CURLINFO_HEADER_OUT: prefixo = "> "; break;
        default: return;  // bodies and TLS records stay out of the trace
    }
    fputs(prefixo, destino);
    size_t n = segredo ? strlen(segredo) : 0;
    const char* resto = dados;
    size_t faltam = tamanho;
    while (const char* achado = acharTrecho(resto, faltam, segredo, n)) {
        fwrite(resto, 1, (size_t)(achado - resto), destino);
        fputs("*****", destino);
        faltam -= (size_t)(achado - resto) + n;
        resto = achado + n;
    }
    fwrite(resto, 1, faltam, destino);
}

static int rastrearTransferencia(CURL*, curl_infotype tipo, char* dados, size_t tamanho, void* segredo) {
    escreverRastro(stderr, (int)tipo, dados, tamanho, (const char*)segredo);
    return 0;
}

// ---------------------------------------------------------------- what a transfer saw

static FatosDaTransferencia fatos;
static char detalheDaBiblioteca[CURL_ERROR_SIZE];

const FatosDaTransferencia* ultimaTransferencia() { return &fatos; }

// The server certificate as it arrived, whether or not its chain is accepted: the
// subject and issuer of the first certificate, and the first refusal.
static int verificarPar(int aceito, X509_STORE_CTX* loja) {
    X509* certificado = X509_STORE_CTX_get0_cert(loja);
    if (certificado && !fatos.sujeito[0]) {
        X509_NAME_oneline(X509_get_subject_name(certificado), fatos.sujeito, (int)sizeof fatos.sujeito);
        X509_NAME_oneline(X509_get_issuer_name(certificado), fatos.emissor, (int)sizeof fatos.emissor);
    }
    if (!aceito && !fatos.verificacao[0])
        snprintf(fatos.verificacao, sizeof fatos.verificacao, "%s",
                 X509_verify_cert_error_string(X509_STORE_CTX_get_error(loja)));
    return aceito;
}

// Called by the library once its TLS context is set up: its own verification mode
// stays, only the certificate is looked at on the way.
static CURLcode prepararContextoTls(CURL*, void* contexto, void*) {
    SSL_CTX* ctx = (SSL_CTX*)contexto;
    SSL_CTX_set_verify(ctx, SSL_CTX_get_verify_mode(ctx), verificarPar);
    return CURLE_OK;
}

// Before each transfer: a handle that cannot even be made is told as such.
static void reiniciarFatos() {
    fatos = FatosDaTransferencia{};
    fatos.codigo = CURLE_FAILED_INIT;
    snprintf(fatos.erro, sizeof fatos.erro, "%s", curl_easy_strerror(CURLE_FAILED_INIT));
    detalheDaBiblioteca[0] = '\0';
}

static void comecarFatos(CURL* curl, const char* url, long porta, const Configuracoes* cfg) {
    fatos.erro[0] = '\0';
    fatos.porta = porta;
    CURLU* partes = curl_url();
    if (partes && url && curl_url_set(partes, CURLUPART_URL, url, 0) == CURLUE_OK) {
        char* host = nullptr;
        if (curl_url_get(partes, CURLUPART_HOST, &host, 0) == CURLUE_OK && host) {
            snprintf(fatos.host, sizeof fatos.host, "%s", host);
            curl_free(host);
        }
        char* texto = nullptr;
        if (!porta && curl_url_get(partes, CURLUPART_PORT, &texto, CURLU_DEFAULT_PORT) == CURLUE_OK && texto) {
            fatos.porta = atol(texto);
            curl_free(texto);
        }
    }
    if (partes) curl_url_cleanup(partes);
    fatos.limiteConexao = limiteOuPadrao(cfg->tempoLimiteConexaoSegundos, LIMITE_CONEXAO_PADRAO);
    fatos.limiteTransferencia = limiteOuPadrao(cfg->tempoLimiteTransferenciaSegundos, LIMITE_TRANSFERENCIA_PADRAO);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, detalheDaBiblioteca);
    curl_easy_setopt(curl, CURLOPT_SSL_CTX_FUNCTION, prepararContextoTls);
}

static void terminarFatos(CURL* curl, CURLcode resultado, long httpCode) {
    fatos.codigo = (int)resultado;
    fatos.httpCode = httpCode;
    if (resultado != CURLE_OK) {
        const char* geral = curl_easy_strerror(resultado);
        if (detalheDaBiblioteca[0] && strstr(detalheDaBiblioteca, geral))
            snprintf(fatos.erro, sizeof fatos.erro, "%s", detalheDaBiblioteca);
        else if (detalheDaBiblioteca[0])
            snprintf(fatos.erro, sizeof fatos.erro, "%s: %s", geral, detalheDaBiblioteca);
        else
            snprintf(fatos.erro, sizeof fatos.erro, "%s", curl_easy_strerror(resultado));
    }
    curl_easy_getinfo(curl, CURLINFO_OS_ERRNO, &fatos.erroSistema);
    curl_off_t conexao = 0;
    curl_easy_getinfo(curl, CURLINFO_CONNECT_TIME_T, &conexao);
    fatos.conectou = conexao > 0;
    curl_easy_getinfo(curl, CURLINFO_TOTAL_TIME, &fatos.segundos);
}

int esgotouTransferencia(const FatosDaTransferencia* f) {
    return f->segundos + 0.5 >= (double)f->limiteTransferencia ? 1 : 0;
}

// The library's text for a transfer out of time says only that one ran out: the entry
// after it names which limit, its seconds and the key that sets it.
static void logarLimiteEsgotado(const char* funcao, int linha) {
    if (fatos.codigo != CURLE_OPERATION_TIMEDOUT) return;
    int transferencia = esgotouTransferencia(&fatos);
    logData(NIVEL_ERROR, funcao, linha,
            "esgotou-se o limite %s de %ld s (chave \"%s\") com %s porta %ld, após %.1f s: %s",
            transferencia ? "da transferência" : "de conexão",
            transferencia ? fatos.limiteTransferencia : fatos.limiteConexao,
            transferencia ? "tempoLimiteTransferenciaSegundos" : "tempoLimiteConexaoSegundos", fatos.host, fatos.porta,
            fatos.segundos, fatos.erro);
}

// ---------------------------------------------------------------- the transfers

// What every transfer shares beyond its own options: the time limits, no signals
// (the checks also run on the results screen's worker thread) and the trace.
static void opcoesComuns(CURL* curl, const Configuracoes* cfg) {
    // Without limits a proxy that accepts and never answers would hold the run forever.
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, limiteOuPadrao(cfg->tempoLimiteConexaoSegundos, LIMITE_CONEXAO_PADRAO));
    curl_easy_setopt(curl, CURLOPT_TIMEOUT,
                     limiteOuPadrao(cfg->tempoLimiteTransferenciaSegundos, LIMITE_TRANSFERENCIA_PADRAO));
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_DEBUGFUNCTION, rastrearTransferencia);
    curl_easy_setopt(curl, CURLOPT_DEBUGDATA, (void*)cfg->senhaChaveClienteUpdate);
}

// A PEM text handed over from memory. OpenSSL's PEM reader takes a last line
// without its line break, so the text goes as it is.
static void definirBlob(CURL* curl, CURLoption opcao, const char* pem) {
    if (!pem) return;
    curl_blob blob;
    blob.data = (void*)pem;
    blob.len = strlen(pem);
    blob.flags = CURL_BLOB_COPY;
    curl_easy_setopt(curl, opcao, &blob);
    // Anchors of its own replace the library's CA file but not its CA folder, which
    // would still be asked: without the folder only these anchors are trusted.
    if (opcao == CURLOPT_CAINFO_BLOB) curl_easy_setopt(curl, CURLOPT_CAPATH, (char*)nullptr);
}

static ResponseBuffer novoBuffer() {
    ResponseBuffer buffer;
    buffer.memory = (char*)platMalloc(1);
    if (buffer.memory) buffer.memory[0] = '\0';
    buffer.size = 0;
    return buffer;
}

// One GET; the answer text (NULL when the transfer failed) goes to *texto.
static long transferirGet(const char* url, const char* funcao, int linha, char** texto) {
    const Configuracoes* cfg = obterConfiguracoes();
    ResponseBuffer buffer = novoBuffer();
    long httpCode = 0;
    curl_global_init(CURL_GLOBAL_ALL);
    reiniciarFatos();
    CURL* curl = curl_easy_init();
    if (curl) {
        curl_easy_setopt(curl, CURLOPT_URL, url);
        curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, writeCallback);
        curl_easy_setopt(curl, CURLOPT_WRITEDATA, &buffer);
        curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
        curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
        // Empty: the system's trust anchors, where the system keeps them.
        if (cfg->caWebServices && cfg->caWebServices[0]) definirBlob(curl, CURLOPT_CAINFO_BLOB, cfg->caWebServices);
        else if (platPedirCertificadosDoSistema())
            curl_easy_setopt(curl, CURLOPT_SSL_OPTIONS, (long)CURLSSLOPT_NATIVE_CA);
        curl_easy_setopt(curl, CURLOPT_VERBOSE, 1L);
        opcoesComuns(curl, cfg);
        comecarFatos(curl, url, 0, cfg);
        CURLcode resultado = buffer.memory ? curl_easy_perform(curl) : CURLE_OUT_OF_MEMORY;
        if (resultado != CURLE_OK) {
            logData(NIVEL_ERROR, funcao, linha, "requisicao falhou : %s\n", curl_easy_strerror(resultado));
            platFree(buffer.memory);
            buffer.memory = nullptr;
        }
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &httpCode);
        terminarFatos(curl, resultado, httpCode);
        logarLimiteEsgotado(funcao, linha + 1);
        curl_easy_cleanup(curl);
    }
    curl_global_cleanup();
    *texto = buffer.memory;
    return httpCode;
}

JsonResponse* httpRequest(const char* url) {
    char* texto = nullptr;
    long httpCode = transferirGet(url, "httpRequest", 291, &texto);
    return parseJson(texto, httpCode);
}

HtmlResponse* httpRequestHtml(const char* url) {
    char* texto = nullptr;
    long httpCode = transferirGet(url, "httpRequestHtml", 341, &texto);
    return parseHtml(texto, httpCode);
}

JsonResponse* httpRequestUpdate(const char* url, int porta, cJSON* requisicao) {
    const Configuracoes* cfg = obterConfiguracoes();
    char* corpo = (char*)platMalloc(TAMANHO_CORPO_UPDATE);
    if (corpo) {
        char* impresso = requisicao ? cJSON_Print(requisicao) : nullptr;
        // The JSON goes as it is printed, not URL-encoded: that is what the service reads.
        concat_strings(corpo, TAMANHO_CORPO_UPDATE, 3, "data=", impresso, "");
        if (impresso) cJSON_free(impresso);
    }
    logData(NIVEL_INFO, "httpRequestUpdate", 373, "data : %s", corpo ? corpo : "(null)");

    ResponseBuffer buffer = novoBuffer();
    long httpCode = 0;
    curl_global_init(CURL_GLOBAL_ALL);
    reiniciarFatos();
    CURL* curl = curl_easy_init();
    if (curl) {
        curl_easy_setopt(curl, CURLOPT_URL, url);
        if (porta != 0) curl_easy_setopt(curl, CURLOPT_PORT, (long)porta);
        curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
        definirBlob(curl, CURLOPT_SSLCERT_BLOB, cfg->certificadoClienteUpdate);
        curl_easy_setopt(curl, CURLOPT_SSLCERTTYPE, "PEM");
        definirBlob(curl, CURLOPT_SSLKEY_BLOB, cfg->chaveClienteUpdate);
        curl_easy_setopt(curl, CURLOPT_SSLKEYTYPE, "PEM");
        definirBlob(curl, CURLOPT_CAINFO_BLOB, cfg->certificadoCaUpdate);
        // Always set: with no passphrase at all the library's key-password callback would
        // read a null text. An empty one makes an encrypted key fail on our side instead.
        curl_easy_setopt(curl, CURLOPT_KEYPASSWD, cfg->senhaChaveClienteUpdate ? cfg->senhaChaveClienteUpdate : "");
        curl_easy_setopt(curl, CURLOPT_SSLVERSION, (long)CURL_SSLVERSION_TLSv1_3);
        curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
        curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
        curl_easy_setopt(curl, CURLOPT_VERBOSE, 1L);
        curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, writeCallback);
        curl_easy_setopt(curl, CURLOPT_WRITEDATA, &buffer);
        if (corpo) {
            curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE, (long)strlen(corpo));
            curl_easy_setopt(curl, CURLOPT_POSTFIELDS, corpo);
        }
        opcoesComuns(curl, cfg);
        comecarFatos(curl, url, porta, cfg);
        CURLcode resultado = buffer.memory ? curl_easy_perform(curl) : CURLE_OUT_OF_MEMORY;
        if (resultado != CURLE_OK) {
            long erroSistema = 0;
            curl_easy_getinfo(curl, CURLINFO_OS_ERRNO, &erroSistema);
            logData(NIVEL_ERROR, "httpRequestUpdate", 435, "Requisicao falhou : %s\n", curl_easy_strerror(resultado));
            logData(NIVEL_ERROR, "httpRequestUpdate", 436, "Erro especifico do sistema: %ld\n", erroSistema);
            platFree(buffer.memory);
            buffer.memory = nullptr;
        }
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &httpCode);
        terminarFatos(curl, resultado, httpCode);
        logarLimiteEsgotado("httpRequestUpdate", 437);
        curl_easy_cleanup(curl);
    }
    curl_global_cleanup();
    if (corpo) platFree(corpo);
    return parseJson(buffer.memory, httpCode);
}
