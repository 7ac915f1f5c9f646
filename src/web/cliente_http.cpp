#include "platform/plataforma.h"

#include <cjson/cJSON.h>
#include <curl/curl.h>

#include "log/log.h"
#include "log/memoria.h"
#include "log/textos.h"
#include "platform/plat_certificados.h"
#include "settings/configuracoes.h"
#include "web/cliente_http.h"
#include "web/fatos_tls.h"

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
    // Past the bound nothing more is kept: a short count ends the transfer.
    if (!estoura && resposta->limite && resposta->size + novos > resposta->limite) return 0;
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
    resposta->fatos = FatosDaTransferencia{};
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

HtmlResponse* parseHtmlComTamanho(char* texto, size_t tamanho, long httpCode) {
    HtmlResponse* resposta =
        (HtmlResponse*)registroDaResposta("parseHtml", 204, "html", texto, httpCode, sizeof(HtmlResponse));
    if (!resposta) return nullptr;
    resposta->html = texto;
    resposta->tamanho = texto ? tamanho : 0;
    resposta->httpCode = httpCode;
    resposta->fatos = FatosDaTransferencia{};
    return resposta;
}

HtmlResponse* parseHtml(char* texto, long httpCode) {
    return parseHtmlComTamanho(texto, texto ? strlen(texto) : 0, httpCode);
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

// The trace's reader: the secret it hides and the facts it fills.
struct Rastro {
    const char* segredo;
    FatosDaTransferencia* fatos;
};

// The text after a marker at the start of a trace line (its leading spaces aside), or
// NULL; *fim gets the end of the line.
static const char* depoisDaMarca(const char* dados, size_t tamanho, const char* marca, const char** fim) {
    size_t n = strlen(marca);
    size_t i = 0;
    while (i < tamanho && dados[i] == ' ') i++;
    if (tamanho - i <= n || memcmp(dados + i, marca, n) != 0) return nullptr;
    const char* e = dados + i + n;
    *fim = e;
    while (*fim < dados + tamanho && **fim != '\n' && **fim != '\r') (*fim)++;
    return e;
}

// The library names each address it tries ("  Trying 192.0.2.1:443..."); a connection
// that fails leaves no other record of the address it went to. "Connected to" is the
// TCP connection: its time is only kept once the TLS handshake ends too, so a port
// that takes the connection and fails TLS would look as if nothing answered.
static void anotarTentativa(FatosDaTransferencia* f, const char* dados, size_t tamanho) {
    const char* fimDaLinha = nullptr;
    if (depoisDaMarca(dados, tamanho, "Connected to ", &fimDaLinha)) {
        f->conectou = true;
        return;
    }
    // "Uses proxy env variable https_proxy == 'http://proxy:3128'"
    if (const char* v = depoisDaMarca(dados, tamanho, "Uses proxy env variable ", &fimDaLinha)) {
        const char* espaco = v;
        while (espaco < fimDaLinha && *espaco != ' ') espaco++;
        snprintf(f->variavelProxy, sizeof f->variavelProxy, "%.*s", (int)(espaco - v), v);
        const char* aspa = espaco;
        while (aspa < fimDaLinha && *aspa != '\'') aspa++;
        const char* fim = fimDaLinha;
        if (fim > aspa + 1 && fim[-1] == '\'') fim--;
        if (aspa < fimDaLinha) snprintf(f->proxy, sizeof f->proxy, "%.*s", (int)(fim - aspa - 1), aspa + 1);
        return;
    }
    const char* inicio = depoisDaMarca(dados, tamanho, "Trying ", &fimDaLinha);
    if (!inicio) return;
    const char* fim = inicio;
    while (fim < fimDaLinha && *fim != ' ') fim++;
    // "ADDRESS:PORT..." with the port after the last colon; IPv6 comes in brackets.
    const char* doisPontos = nullptr;
    for (const char* c = inicio; c < fim; c++)
        if (*c == ':') doisPontos = c;
    if (!doisPontos) return;
    const char* a = inicio;
    const char* b = doisPontos;
    if (*a == '[' && b - a >= 2 && b[-1] == ']') a++, b--;
    snprintf(f->endereco, sizeof f->endereco, "%.*s", (int)(b - a), a);
}

static int rastrearTransferencia(CURL*, curl_infotype tipo, char* dados, size_t tamanho, void* contexto) {
    Rastro* rastro = (Rastro*)contexto;
    if (tipo == CURLINFO_TEXT) anotarTentativa(rastro->fatos, dados, tamanho);
    escreverRastro(stderr, (int)tipo, dados, tamanho, rastro->segredo);
    return 0;
}

// ---------------------------------------------------------------- what a transfer saw

// Header names are compared without regard to case, ASCII only.
static bool mesmoNome(const char* a, const char* b, size_t n) {
    for (size_t i = 0; i < n; i++) {
        unsigned char x = (unsigned char)a[i], y = (unsigned char)b[i];
        if (x >= 'A' && x <= 'Z') x = (unsigned char)(x + 32);
        if (y >= 'A' && y <= 'Z') y = (unsigned char)(y + 32);
        if (x != y) return false;
    }
    return true;
}

// The answer's headers the causes read: kept as they arrive, the last of each name.
static void guardarCabecalho(char* destino, size_t capacidade, const char* linha, size_t tamanho, const char* nome) {
    size_t n = strlen(nome);
    if (tamanho <= n || !mesmoNome(linha, nome, n) || linha[n] != ':') return;
    const char* valor = linha + n + 1;
    const char* fim = linha + tamanho;
    while (valor < fim && (*valor == ' ' || *valor == '\t')) valor++;
    while (fim > valor && (fim[-1] == '\r' || fim[-1] == '\n' || fim[-1] == ' ')) fim--;
    snprintf(destino, capacidade, "%.*s", (int)(fim - valor), valor);
}

static size_t lerCabecalho(char* linha, size_t tamanhoElemento, size_t quantidade, void* dados) {
    FatosDaTransferencia* f = (FatosDaTransferencia*)dados;
    size_t tamanho = tamanhoElemento * quantidade;
    // A new answer (after a redirect or a 100) starts its headers afresh.
    if (tamanho > 5 && strncmp(linha, "HTTP/", 5) == 0) {
        f->codificacao[0] = '\0';
        f->dataHttp[0] = '\0';
    }
    guardarCabecalho(f->codificacao, sizeof f->codificacao, linha, tamanho, "Content-Encoding");
    guardarCabecalho(f->dataHttp, sizeof f->dataHttp, linha, tamanho, "Date");
    return tamanho;
}

// The body as it arrives, counted before it is kept.
struct Recepcao {
    ResponseBuffer buffer;
    FatosDaTransferencia* fatos;
};

static size_t receberCorpo(void* dados, size_t tamanhoElemento, size_t quantidade, void* contexto) {
    Recepcao* r = (Recepcao*)contexto;
    FatosDaTransferencia* f = r->fatos;
    size_t novos = tamanhoElemento * quantidade;
    size_t cabem = sizeof f->inicioDoCorpo - 1 - f->tamanhoInicio;
    if (cabem > novos) cabem = novos;
    memcpy(f->inicioDoCorpo + f->tamanhoInicio, dados, cabem);
    f->tamanhoInicio += cabem;
    f->inicioDoCorpo[f->tamanhoInicio] = '\0';
    f->bytesRecebidos += (uint64_t)novos;
    size_t tomados = writeCallback(dados, tamanhoElemento, quantidade, &r->buffer);
    if (tomados != novos && r->buffer.limite && r->buffer.size + novos > r->buffer.limite) f->paradoPeloLimite = true;
    return tomados;
}

int esgotouTransferencia(const FatosDaTransferencia* f) {
    return f->segundos + 0.5 >= (double)f->limiteTransferencia ? 1 : 0;
}

// Before the transfer: a handle that cannot even be made is told as such.
static void comecarFatos(FatosDaTransferencia* f, const char* url, long porta, const Configuracoes* cfg) {
    *f = FatosDaTransferencia{};
    f->codigo = CURLE_FAILED_INIT;
    snprintf(f->erro, sizeof f->erro, "%s", curl_easy_strerror(CURLE_FAILED_INIT));
    f->porta = porta;
    f->tamanhoAnunciado = -1;
    CURLU* partes = curl_url();
    if (partes && url && curl_url_set(partes, CURLUPART_URL, url, 0) == CURLUE_OK) {
        char* host = nullptr;
        if (curl_url_get(partes, CURLUPART_HOST, &host, 0) == CURLUE_OK && host) {
            snprintf(f->host, sizeof f->host, "%s", host);
            curl_free(host);
        }
        char* texto = nullptr;
        if (!porta && curl_url_get(partes, CURLUPART_PORT, &texto, CURLU_DEFAULT_PORT) == CURLUE_OK && texto) {
            f->porta = atol(texto);
            curl_free(texto);
        }
    }
    if (partes) curl_url_cleanup(partes);
    f->limiteConexao = limiteOuPadrao(cfg->tempoLimiteConexaoSegundos, LIMITE_CONEXAO_PADRAO);
    f->limiteTransferencia = limiteOuPadrao(cfg->tempoLimiteTransferenciaSegundos, LIMITE_TRANSFERENCIA_PADRAO);
}

static void copiarInfo(CURL* curl, CURLINFO info, char* destino, size_t capacidade) {
    const char* valor = nullptr;
    if (curl_easy_getinfo(curl, info, &valor) == CURLE_OK && valor && valor[0]) snprintf(destino, capacidade, "%s", valor);
}

static void terminarFatos(FatosDaTransferencia* f, CURL* curl, CURLcode resultado, const char* detalhe) {
    f->codigo = (int)resultado;
    f->erro[0] = '\0';
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &f->httpCode);
    if (resultado != CURLE_OK) {
        const char* geral = curl_easy_strerror(resultado);
        if (detalhe[0] && strstr(detalhe, geral)) snprintf(f->erro, sizeof f->erro, "%s", detalhe);
        else if (detalhe[0]) snprintf(f->erro, sizeof f->erro, "%s: %s", geral, detalhe);
        else snprintf(f->erro, sizeof f->erro, "%s", geral);
    }
    curl_easy_getinfo(curl, CURLINFO_OS_ERRNO, &f->erroSistema);
    curl_off_t conexao = 0, tls = 0;
    curl_easy_getinfo(curl, CURLINFO_CONNECT_TIME_T, &conexao);
    curl_easy_getinfo(curl, CURLINFO_APPCONNECT_TIME_T, &tls);
    if (conexao > 0) f->conectou = true;
    f->tlsConcluido = tls > 0;
    curl_easy_getinfo(curl, CURLINFO_TOTAL_TIME, &f->segundos);
    // The address of the connection made; the trace gave the last one tried before.
    copiarInfo(curl, CURLINFO_PRIMARY_IP, f->endereco, sizeof f->endereco);
    copiarInfo(curl, CURLINFO_CONTENT_TYPE, f->tipoConteudo, sizeof f->tipoConteudo);
    copiarInfo(curl, CURLINFO_REDIRECT_URL, f->destino, sizeof f->destino);
    curl_easy_getinfo(curl, CURLINFO_HTTP_CONNECTCODE, &f->statusProxy);
    curl_off_t anunciado = -1;
    if (curl_easy_getinfo(curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &anunciado) == CURLE_OK) f->tamanhoAnunciado = anunciado;
}

// The library's text for a transfer out of time says only that one ran out: the entry
// after it names which limit, its seconds and the key that sets it.
static void logarLimiteEsgotado(const FatosDaTransferencia* f, const char* funcao, int linha) {
    if (f->codigo != CURLE_OPERATION_TIMEDOUT) return;
    int transferencia = esgotouTransferencia(f);
    logData(NIVEL_ERROR, funcao, linha,
            "esgotou-se o limite %s de %ld s (chave \"%s\") com %s porta %ld, após %.1f s: %s",
            transferencia ? "da transferência" : "de conexão",
            transferencia ? f->limiteTransferencia : f->limiteConexao,
            transferencia ? "tempoLimiteTransferenciaSegundos" : "tempoLimiteConexaoSegundos", f->host, f->porta,
            f->segundos, f->erro);
}

// ---------------------------------------------------------------- the transfers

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

// The options of the two GETs: the portal's anchors, or the system's.
static void opcoesDoGet(CURL* curl, const Configuracoes* cfg) {
    // Empty: the system's trust anchors, where the system keeps them.
    if (cfg->caWebServices && cfg->caWebServices[0]) definirBlob(curl, CURLOPT_CAINFO_BLOB, cfg->caWebServices);
    else if (platPedirCertificadosDoSistema()) curl_easy_setopt(curl, CURLOPT_SSL_OPTIONS, (long)CURLSSLOPT_NATIVE_CA);
}

// The options of the update POST: mutual TLS 1.3 with the client certificate.
static void opcoesDoUpdate(CURL* curl, const Configuracoes* cfg, int porta, const char* corpo) {
    if (porta != 0) curl_easy_setopt(curl, CURLOPT_PORT, (long)porta);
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
    if (corpo) {
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE, (long)strlen(corpo));
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, corpo);
    }
}

// What kind of request a transfer is, and where its failure is logged: the data log's
// function and line. The update's POST takes the mutual-TLS options, and its failure
// logs the system's error number in an entry of its own; the GETs do neither.
struct RegistroDaFalha {
    const char* funcao;
    int linha;
    const char* formato;
    bool postDoUpdate;
};

// One transfer, the same sequence for every request: the common options (time limits,
// no signals, the trace, the facts), the request's own, the perform, the facts and the
// log of a failure. The body (NULL when the transfer failed) goes to *texto, its size
// to *tamanho.
static void transferir(const char* url, int porta, const char* corpo, size_t limiteCorpo,
                       const RegistroDaFalha* registro, FatosDaTransferencia* f, char** texto, size_t* tamanho) {
    const Configuracoes* cfg = obterConfiguracoes();
    comecarFatos(f, url, porta, cfg);
    f->limiteDoCorpo = limiteCorpo;
    Recepcao recepcao = {{(char*)platMalloc(1), 0, limiteCorpo}, f};
    if (recepcao.buffer.memory) recepcao.buffer.memory[0] = '\0';
    char detalhe[CURL_ERROR_SIZE] = "";
    Rastro rastro = {cfg->senhaChaveClienteUpdate, f};
    curl_global_init(CURL_GLOBAL_ALL);
    CURL* curl = curl_easy_init();
    if (curl) {
        curl_easy_setopt(curl, CURLOPT_URL, url);
        curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
        curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
        if (registro->postDoUpdate) opcoesDoUpdate(curl, cfg, porta, corpo);
        else opcoesDoGet(curl, cfg);
        // Without limits a proxy that accepts and never answers would hold the run forever.
        curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, f->limiteConexao);
        curl_easy_setopt(curl, CURLOPT_TIMEOUT, f->limiteTransferencia);
        // No signals: the checks also run on the results screen's worker thread.
        curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(curl, CURLOPT_VERBOSE, 1L);
        curl_easy_setopt(curl, CURLOPT_DEBUGFUNCTION, rastrearTransferencia);
        curl_easy_setopt(curl, CURLOPT_DEBUGDATA, &rastro);
        curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, receberCorpo);
        curl_easy_setopt(curl, CURLOPT_WRITEDATA, &recepcao);
        curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, lerCabecalho);
        curl_easy_setopt(curl, CURLOPT_HEADERDATA, f);
        curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, detalhe);
        curl_easy_setopt(curl, CURLOPT_SSL_CTX_FUNCTION, prepararFatosTls);
        curl_easy_setopt(curl, CURLOPT_SSL_CTX_DATA, f);
        CURLcode resultado = recepcao.buffer.memory ? curl_easy_perform(curl) : CURLE_OUT_OF_MEMORY;
        terminarFatos(f, curl, resultado, detalhe);
        if (resultado != CURLE_OK) {
            logData(NIVEL_ERROR, registro->funcao, registro->linha, registro->formato, curl_easy_strerror(resultado));
            if (registro->postDoUpdate)
                logData(NIVEL_ERROR, registro->funcao, registro->linha + 1, "Erro especifico do sistema: %ld\n",
                        f->erroSistema);
            platFree(recepcao.buffer.memory);
            recepcao.buffer.memory = nullptr;
            recepcao.buffer.size = 0;
        }
        logarLimiteEsgotado(f, registro->funcao, registro->linha + (registro->postDoUpdate ? 2 : 1));
        if (f->paradoPeloLimite)
            logData(NIVEL_ERROR, registro->funcao, registro->linha + (registro->postDoUpdate ? 2 : 1),
                    "o corpo passou do limite de %llu bytes: leitura parada com %llu bytes recebidos de %s porta %ld",
                    (unsigned long long)f->limiteDoCorpo, (unsigned long long)f->bytesRecebidos, f->host, f->porta);
        curl_easy_cleanup(curl);
    }
    curl_global_cleanup();
    *texto = recepcao.buffer.memory;
    *tamanho = recepcao.buffer.size;
}

JsonResponse* httpRequest(const char* url) {
    static const RegistroDaFalha registro = {"httpRequest", 291, "requisicao falhou : %s\n", false};
    FatosDaTransferencia f;
    char* texto = nullptr;
    size_t tamanho = 0;
    transferir(url, 0, nullptr, LIMITE_CORPO_JSON, &registro, &f, &texto, &tamanho);
    JsonResponse* resposta = parseJson(texto, f.httpCode);
    if (resposta) resposta->fatos = f;
    return resposta;
}

HtmlResponse* httpRequestHtml(const char* url) {
    static const RegistroDaFalha registro = {"httpRequestHtml", 341, "requisicao falhou : %s\n", false};
    FatosDaTransferencia f;
    char* texto = nullptr;
    size_t tamanho = 0;
    // The expected page's size is what the settings read; without it, the margin alone.
    size_t limite = obterConfiguracoes()->paginaIntegridadeTamanho + MARGEM_CORPO_PAGINA;
    transferir(url, 0, nullptr, limite, &registro, &f, &texto, &tamanho);
    HtmlResponse* resposta = parseHtmlComTamanho(texto, tamanho, f.httpCode);
    if (resposta) resposta->fatos = f;
    return resposta;
}

JsonResponse* httpRequestUpdate(const char* url, int porta, cJSON* requisicao) {
    static const RegistroDaFalha registro = {"httpRequestUpdate", 435, "Requisicao falhou : %s\n", true};
    char* corpo = (char*)platMalloc(TAMANHO_CORPO_UPDATE);
    if (corpo) {
        char* impresso = requisicao ? cJSON_Print(requisicao) : nullptr;
        // The JSON goes as it is printed, not URL-encoded: that is what the service reads.
        concat_strings(corpo, TAMANHO_CORPO_UPDATE, 3, "data=", impresso, "");
        if (impresso) cJSON_free(impresso);
    }
    logData(NIVEL_INFO, "httpRequestUpdate", 373, "data : %s", corpo ? corpo : "(null)");
    FatosDaTransferencia f;
    char* texto = nullptr;
    size_t tamanho = 0;
    transferir(url, porta, corpo, LIMITE_CORPO_JSON, &registro, &f, &texto, &tamanho);
    if (corpo) platFree(corpo);
    JsonResponse* resposta = parseJson(texto, f.httpCode);
    if (resposta) resposta->fatos = f;
    return resposta;
}
