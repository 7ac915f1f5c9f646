#include "platform/plataforma.h"

#include <cjson/cJSON.h>

#include "datas/comparacao_datas.h"
#include "log/escapar.h"
#include "log/json.h"
#include "log/log.h"
#include "log/memoria.h"
#include "log/textos.h"
#include "probes/registro.h"
#include "resultados/causas.h"
#include "resultados/execucao_check.h"
#include "settings/configuracoes.h"
#include "web/causas_web.h"
#include "web/cliente_http.h"
#include "web/verificacoes_web.h"

constexpr int TAMANHO_URL = 16383;
constexpr size_t TAMANHO_TEXTO_POST = 255;
constexpr size_t TAMANHO_TEXTO_DATA = 1024;
constexpr size_t TAMANHO_TEXTO_HTML = 16383;

static const char* ouNulo(const char* texto) { return texto ? texto : "(null)"; }

// The compact JSON text of a tree, as a new text released with cJSON_free, or NULL.
static char* compacto(const cJSON* item) { return item ? cJSON_PrintUnformatted(item) : nullptr; }

static void liberarJson(char* texto) {
    if (texto) cJSON_free(texto);
}

static void liberarResposta(JsonResponse* resposta) {
    if (!resposta) return;
    cJSON_Delete(resposta->json);
    free_s(resposta);
}

static void logarRequisicao(const StructRequisicao* requisicao) {
    logMain("url: %s", ouNulo(requisicao->url));
    logMain("porta: %i", requisicao->porta);
    char* json = compacto(requisicao->json);
    logMain("json: %s", ouNulo(json));
    liberarJson(json);
}

// An update answer that is no JSON: the transfer failed, or the status was not 200,
// or a 200 came with something else (a proxy's page, an empty body).
static void causaDaRespostaSemJson(StructDeResultadoValidacao* resultado, const FatosDaTransferencia* fatos) {
    if (fatos->codigo != 0) {
        causaDaTransferencia(resultado, SERVICO_UPDATE, fatos);
    } else if (fatos->httpCode != 200) {
        causaDoStatus(resultado, SERVICO_UPDATE, fatos);
    } else {
        causaDaRespostaQueNaoEJson(resultado, SERVICO_UPDATE, fatos, nullptr);
    }
}

// The difference between the server's clock and this one, in hours and minutes.
static void causaDoRelogio(StructDeResultadoValidacao* resultado, const char* dataServidor,
                           const FatosDaTransferencia* fatos) {
    double segundos = 0;
    char evidencia[TAMANHO_EVIDENCIA_CAUSA];
    evidenciaDaTransferencia(fatos, evidencia, sizeof evidencia);
    if (segundosDesdeDataApi(dataServidor, &segundos) != 0) {
        definirCausa(resultado, CAUSA_RESPOSTA_INVALIDA, evidencia,
                     "a hora do serviço de atualização (\"%s\") não é uma data", ouNulo(dataServidor));
        return;
    }
    long diferenca = (long)(segundos < 0 ? -segundos : segundos);
    char agora[32] = "";
    struct tm local;
    if (platHoraLocal(platAgora(), &local) == 0) strftime(agora, sizeof agora, "%Y-%m-%d %H:%M:%S", &local);
    definirCausa(resultado, CAUSA_RELOGIO, evidencia,
                 "o relógio deste PDV está %ld h %02ld min %s em relação ao do serviço de atualização (servidor: %s; "
                 "PDV: %s; tolerância de 4 h): acerte a data, a hora e o fuso do PDV",
                 diferenca / 3600, diferenca % 3600 / 60, segundos > 0 ? "adiantado" : "atrasado", dataServidor, agora);
}

// The steps both update validations share: the transfer failed or the answer is no
// JSON, or it is JSON with a status other than 200. 1 when one of them decided.
static int decidirFalhaDoUpdate(StructDeResultadoValidacao* resultado, JsonResponse* resposta, char* buffer,
                                size_t tamanho) {
    if (!resposta || !resposta->json) {
        logMain("falha na requisição");
        buffer[0] = '\0';
        trocarTexto(resultado, buffer);
        resultado->valido = resposta ? (int32_t)resposta->httpCode : 0;
        resultado->codigo = RESULT_REQUEST_FAILED;
        if (resposta) causaDaRespostaSemJson(resultado, &resposta->fatos);
        return 1;
    }
    if (resposta->httpCode != 200) {
        causaDoStatus(resultado, SERVICO_UPDATE, &resposta->fatos);
        logMain("json da API diferente de 200: %ld", resposta->httpCode);
        char* json = compacto(resposta->json);
        snprintf(buffer, tamanho, "json: %s   httpCode : %ld", ouNulo(json), resposta->httpCode);
        liberarJson(json);
        trocarTexto(resultado, buffer);
        resultado->valido = (int32_t)resposta->httpCode;
        resultado->codigo = RESULT_API_ERROR;
        return 1;
    }
    return 0;
}

StructDeResultadoValidacao* validarPostWs(StructDeValidacao descritor) {
    StructRequisicao* requisicao = (StructRequisicao*)descritor.argumento;
    StructDeResultadoValidacao* resultado = addStructDeResultadoValidacaoToGlobalArray();
    if (!resultado) return nullptr;
    logarRequisicao(requisicao);
    char* buffer = (char*)logME(TAMANHO_TEXTO_POST);
    if (!buffer) {
        trocarTexto(resultado, mallocString(""));
        resultado->valido = 0;
        resultado->codigo = RESULT_MEMORY_ALLOCATION_FAILED;
        return resultado;
    }
    if (!requisicao->url || !requisicao->json) {
        free_s(buffer);
        return resultado;
    }
    JsonResponse* resposta = httpRequestUpdate(requisicao->url, requisicao->porta, requisicao->json);
    if (!decidirFalhaDoUpdate(resultado, resposta, buffer, TAMANHO_TEXTO_POST)) {
        logMain("json da API igual a %ld", resposta->httpCode);
        buffer[0] = '\0';
        trocarTexto(resultado, buffer);
        resultado->valido = 200;
        resultado->codigo = RESULT_VALID;
    }
    liberarResposta(resposta);
    return resultado;
}

StructDeResultadoValidacao* validarServerDateWs(StructDeValidacao descritor) {
    StructRequisicao* requisicao = (StructRequisicao*)descritor.argumento;
    StructDeResultadoValidacao* resultado = addStructDeResultadoValidacaoToGlobalArray();
    if (!resultado) return nullptr;
    logarRequisicao(requisicao);
    char* buffer = (char*)logME(TAMANHO_TEXTO_DATA);
    if (!buffer || !requisicao->url || !requisicao->json) {
        if (buffer) free_s(buffer);
        return resultado;
    }
    JsonResponse* resposta = httpRequestUpdate(requisicao->url, requisicao->porta, requisicao->json);
    if (!decidirFalhaDoUpdate(resultado, resposta, buffer, TAMANHO_TEXTO_DATA)) {
        const cJSON* data = cJSON_GetObjectItemCaseSensitive(resposta->json, "date");
        const cJSON* mensagem = cJSON_GetObjectItemCaseSensitive(data, "message");
        char* result = compacto(cJSON_GetObjectItemCaseSensitive(data, "result"));
        char* json = compacto(resposta->json);
        // Success is the JSON string "0", nothing else: not the number 0, not a missing member.
        if (!result || strcmp(result, "\"0\"") != 0) {
            char evidencia[TAMANHO_EVIDENCIA_CAUSA];
            snprintf(evidencia, sizeof evidencia, "resposta: %.1900s", ouNulo(json));
            definirCausa(resultado, CAUSA_RESPOSTA_INVALIDA, evidencia,
                         "o serviço de atualização não confirmou o pedido: \"result\" é %s, não \"0\"",
                         result ? result : "ausente");
            logMain("campo result diferente de 0");
            snprintf(buffer, TAMANHO_TEXTO_DATA, "json: %s   httpCode : %ld", ouNulo(json), resposta->httpCode);
            resultado->valido = 0;
            resultado->codigo = RESULT_NOT_ZERO;
        } else if (!mensagem) {
            char evidencia[TAMANHO_EVIDENCIA_CAUSA];
            snprintf(evidencia, sizeof evidencia, "resposta: %.1900s", ouNulo(json));
            definirCausa(resultado, CAUSA_RESPOSTA_INVALIDA, evidencia,
                         "a resposta do serviço de atualização não traz a hora do servidor (\"message\")");
            snprintf(buffer, TAMANHO_TEXTO_DATA, " %s. response: %s   httpCode : %ld", "message", ouNulo(json),
                     resposta->httpCode);
            resultado->valido = 0;
            resultado->codigo = RESULT_JSON_FIELD_NOT_FOUND;
        } else {
            char* dataServidor = textoDoMembro(mensagem);
            int comparacao = compararDataFormatoApi(dataServidor, TOLERANCIA_DATA_SERVIDOR_SEGUNDOS);
            if (comparacao != 0) causaDoRelogio(resultado, dataServidor, &resposta->fatos);
            if (dataServidor) free_s(dataServidor);
            snprintf(buffer, TAMANHO_TEXTO_DATA, "json: %s   httpCode : %ld", ouNulo(json), resposta->httpCode);
            resultado->valido = comparacao == 0 ? 1 : 0;
            resultado->codigo = comparacao == 0 ? RESULT_VALIDATION_SUCCESSFUL : RESULT_INVALID_TIME;
        }
        trocarTexto(resultado, buffer);
        liberarJson(result);
        liberarJson(json);
    }
    liberarResposta(resposta);
    return resultado;
}

// Every byte received counts, NULs included: a NUL and a script after the expected
// page is a changed page.
static int paginaEsperada(const char* html, size_t tamanho) {
    const Configuracoes* cfg = obterConfiguracoes();
    if (!html || !cfg->paginaIntegridadeEsperada) return 0;
    return tamanho == cfg->paginaIntegridadeTamanho &&
           memcmp(html, cfg->paginaIntegridadeEsperada, tamanho) == 0;
}

// Up to 32 bytes of a page from an offset, control bytes and bytes that are no UTF-8
// shown as escapes (a cause is text: a compressed or binary page is not), and no UTF-8
// sequence split at the end.
static void trechoDaPagina(const char* pagina, size_t tamanho, size_t inicio, char* saida, size_t capacidade) {
    size_t fim = inicio + 32 < tamanho ? inicio + 32 : tamanho;
    // A sequence has at most three bytes after its first: further back is no text.
    for (int k = 0; k < 3 && fim > inicio && fim < tamanho && ((unsigned char)pagina[fim] & 0xC0) == 0x80; k++) fim--;
    escaparTrecho(pagina + inicio, fim - inicio, saida, capacidade);
}

// Where the received page first differs from the expected one, with a short piece of
// each there; or their lengths when one is the start of the other, with what the
// longer one has beyond. A page compressed without being asked for is told first: its
// bytes are no page at all.
static void causaDaPaginaAlterada(StructDeResultadoValidacao* resultado, const char* html, size_t tamanhoRecebida,
                                  const FatosDaTransferencia* fatos) {
    const Configuracoes* cfg = obterConfiguracoes();
    if (!cfg->paginaIntegridadeEsperada) {
        if (!causaDasConfiguracoes(resultado, SERVICO_PAGINA, nullptr))
            definirCausa(resultado, CAUSA_CONFIGURACOES_INVALIDAS, nullptr,
                         "a página esperada (chave \"paginaIntegridadeEsperada\") não pôde ser lida: não há com que "
                         "comparar a recebida");
        return;
    }
    const char* recebida = html ? html : "";
    if (!html) tamanhoRecebida = 0;
    size_t tamanhoEsperada = cfg->paginaIntegridadeTamanho;
    size_t menor = tamanhoRecebida < tamanhoEsperada ? tamanhoRecebida : tamanhoEsperada;
    size_t i = 0;
    while (i < menor && recebida[i] == cfg->paginaIntegridadeEsperada[i]) i++;
    char evidencia[TAMANHO_EVIDENCIA_CAUSA];
    int n = snprintf(evidencia, sizeof evidencia, "recebidos %llu bytes, esperados %llu; primeiro byte diferente: %llu",
                     (unsigned long long)tamanhoRecebida, (unsigned long long)tamanhoEsperada, (unsigned long long)i);
    if (fatos && n > 0 && (size_t)n < sizeof evidencia) {
        snprintf(evidencia + n, sizeof evidencia - (size_t)n, "; ");
        evidenciaDaTransferencia(fatos, evidencia + n + 2, sizeof evidencia - (size_t)n - 2);
    }
    // The program asks for no compression: a coded body is someone's own idea.
    if (fatos && fatos->codificacao[0] && strcmp(fatos->codificacao, "identity") != 0) {
        definirCausa(resultado, CAUSA_PAGINA_ALTERADA, evidencia,
                     "a página veio comprimida (Content-Encoding: %s) sem que o programa pedisse: %llu bytes "
                     "codificados no lugar dos %llu da página; o servidor ou algo no caminho (proxy ou antivírus) a "
                     "comprime por conta própria",
                     fatos->codificacao, (unsigned long long)tamanhoRecebida, (unsigned long long)tamanhoEsperada);
        return;
    }
    if (i == menor) {
        // What the longer page has beyond the shorter, from the first byte they do not share.
        bool maior = tamanhoRecebida > tamanhoEsperada;
        char alem[160];
        if (maior) trechoDaPagina(recebida, tamanhoRecebida, i, alem, sizeof alem);
        else trechoDaPagina(cfg->paginaIntegridadeEsperada, tamanhoEsperada, i, alem, sizeof alem);
        definirCausa(resultado, CAUSA_PAGINA_ALTERADA, evidencia,
                     "a página recebida tem %llu bytes e a esperada %llu, e uma é o começo da outra: %s a partir do "
                     "byte %llu \"%s\"; algo no caminho (proxy ou antivírus) %s conteúdo",
                     (unsigned long long)tamanhoRecebida, (unsigned long long)tamanhoEsperada,
                     maior ? "a recebida traz a mais" : "faltam", (unsigned long long)i, alem,
                     maior ? "acrescentou" : "cortou");
        return;
    }
    // The pieces start with the letter that differs: a first differing byte inside a
    // UTF-8 sequence is told from the sequence's first byte, which both pages share.
    for (int k = 0; k < 3 && i > 0 && ((unsigned char)cfg->paginaIntegridadeEsperada[i] & 0xC0) == 0x80; k++) i--;
    char esperado[160], visto[160];
    trechoDaPagina(cfg->paginaIntegridadeEsperada, tamanhoEsperada, i, esperado, sizeof esperado);
    trechoDaPagina(recebida, tamanhoRecebida, i, visto, sizeof visto);
    definirCausa(resultado, CAUSA_PAGINA_ALTERADA, evidencia,
                 "a página recebida difere da esperada a partir do byte %llu: esperado \"%s\", recebido \"%s\" (um proxy "
                 "ou antivírus alterou o tráfego)",
                 (unsigned long long)i, esperado, visto);
}

// The text of a changed page: "response: " and the page received, cut when the fold
// could not join it with "INVALID  " and " . " (a proxy's block page runs to many KB),
// or at its first NUL, which no text carries, and then saying where it was cut and how
// many bytes came. A cut never splits a UTF-8 sequence.
static void textoDaPaginaAlterada(char* buffer, size_t capacidade, const char* html, size_t tamanho) {
    const char* pagina = ouNulo(html);
    size_t total = html ? tamanho : strlen(pagina);
    size_t ateNul = strlen(pagina);
    size_t limite = (size_t)TAMANHO_TEXTO_DOBRA - 1 - strlen(textosResultado[RESULT_INVALID]) - TAMANHO_SEPARADOR_DOBRA;
    if (limite > capacidade - 1) limite = capacidade - 1;
    const char* prefixo = "response: ";
    const char* aviso = " [página cortada: %llu de %llu bytes] ";
    if (ateNul == total && strlen(prefixo) + total + 1 <= limite) {
        snprintf(buffer, capacidade, "response: %s ", pagina);
        return;
    }
    // The shown count has no more digits than the total: reserved as the total twice.
    size_t reserva = (size_t)snprintf(nullptr, 0, aviso, (unsigned long long)total, (unsigned long long)total);
    size_t mostrados = limite - strlen(prefixo) - reserva;
    if (mostrados > ateNul) mostrados = ateNul;
    while (mostrados > 0 && mostrados < ateNul && ((unsigned char)pagina[mostrados] & 0xC0) == 0x80) mostrados--;
    int n = snprintf(buffer, capacidade, "%s%.*s", prefixo, (int)mostrados, pagina);
    if (n > 0) snprintf(buffer + n, capacidade - (size_t)n, aviso, (unsigned long long)mostrados, (unsigned long long)total);
}

StructDeResultadoValidacao* validarHtml(StructDeValidacao descritor) {
    StructRequisicao* requisicao = (StructRequisicao*)descritor.argumento;
    StructDeResultadoValidacao* resultado = addStructDeResultadoValidacaoToGlobalArray();
    if (!resultado) return nullptr;
    HtmlResponse* resposta = httpRequestHtml(requisicao->url);
    char* buffer = (char*)logME(TAMANHO_TEXTO_HTML);
    long httpCode = resposta ? resposta->httpCode : 0;
    const char* html = resposta ? resposta->html : nullptr;
    size_t tamanho = resposta ? resposta->tamanho : 0;
    // A transfer that failed is no changed page, even after a 200: the page stopped
    // coming (a limit, a reset), and its cause is the transfer's.
    bool falhou = resposta && resposta->fatos.codigo != 0;
    if (httpCode == 200) {
        if (!falhou && paginaEsperada(html, tamanho)) {
            trocarTexto(resultado, mallocString(""));
            resultado->valido = 1;
            resultado->codigo = RESULT_VALID;
            if (buffer) free_s(buffer);
        } else {
            if (falhou) causaDaTransferencia(resultado, SERVICO_PAGINA, &resposta->fatos);
            else causaDaPaginaAlterada(resultado, html, tamanho, resposta ? &resposta->fatos : nullptr);
            logMain("html invalido: %s", ouNulo(html));
            if (buffer) {
                textoDaPaginaAlterada(buffer, TAMANHO_TEXTO_HTML, html, tamanho);
                trocarTexto(resultado, buffer);
            }
            resultado->valido = 0;
            resultado->codigo = RESULT_INVALID;
        }
    } else {
        if (!resposta) {
            // No record of the answer: memory ran out; the check's own fault.
        } else if (falhou) {
            causaDaTransferencia(resultado, SERVICO_PAGINA, &resposta->fatos);
        } else {
            causaDoStatus(resultado, SERVICO_PAGINA, &resposta->fatos);
        }
        logMain("resposta da API diferente de 200: %ld", httpCode);
        if (buffer) free_s(buffer);
    }
    if (resposta) {
        free_s(resposta->html);
        free_s(resposta);
    }
    return resultado;
}

// ---------------------------------------------------------------- the check wrappers

// "prefix" + host + "suffix" as a new heap text; a missing host counts as empty, so
// the request fails cleanly in the library with the URL in the logs.
static char* montarUrl(const char* prefixo, const char* host, const char* sufixo) {
    char* url = (char*)logME(TAMANHO_URL);
    if (!url) return nullptr;
    if (!concat_strings(url, TAMANHO_URL, 3, prefixo, host ? host : "", sufixo)) {
        free_s(url);
        return nullptr;
    }
    return url;
}

static void executarCheckUpdate(const char* funcao, int linha, int32_t indiceAcao, FuncaoDeValidacao validar) {
    char* id = obterIdTls();
    if (!id) {
        logData(NIVEL_INFO, funcao, linha, "falha ao recuperar o id do tls");
        return;
    }
    cJSON* objeto = cJSON_CreateObject();
    if (objeto) {
        cJSON_AddStringToObject(objeto, "m", "get_server_date");
        cJSON_AddStringToObject(objeto, "u", id);
    }
    StructRequisicao* requisicao = criarStructRequisicao();
    if (!requisicao) {
        cJSON_Delete(objeto);
        return;
    }
    requisicao->url = montarUrl("https://", obterConfiguracoes()->hostUpdate, "");
    requisicao->porta = PORTA_UPDATE;
    requisicao->json = objeto;
    StructDeValidacao descritor = {TIPO_REQUISICAO_WEB, requisicao, validar};
    executarCheck(TESTE_CHK_WS, indiceAcao, &descritor, 1);
    if (requisicao->url) free_s(requisicao->url);
    cJSON_Delete(objeto);
    free_s(requisicao);
}

void whrapStackValidarPostWs() {
    executarCheckUpdate("whrapStackValidarPostWs", 138, ACAO_POSTWS, validarPostWs);
}

void whrapStackValidarServerDateWs() {
    executarCheckUpdate("whrapStackValidarServerDateWs", 164, ACAO_WSRESULT, validarServerDateWs);
}

void whrapStackValidarHtml() {
    StructRequisicao* requisicao = criarStructRequisicao();
    if (!requisicao) return;
    requisicao->url = montarUrl("http://", obterConfiguracoes()->hostPortal, ":5010/installer_integrity_ckeck.html");
    StructDeValidacao descritor = {TIPO_REQUISICAO_WEB, requisicao, validarHtml};
    executarCheck(TESTE_UPD_TLS, ACAO_HTML_CHECK, &descritor, 1);
    if (requisicao->url) free_s(requisicao->url);
    free_s(requisicao);
}
