#include "platform/plataforma.h"

#include <cjson/cJSON.h>

#include "datas/comparacao_datas.h"
#include "log/json.h"
#include "log/log.h"
#include "log/memoria.h"
#include "log/textos.h"
#include "probes/registro.h"
#include "relato/chegada_syslog.h"
#include "relato/syslog.h"
#include "resultados/causas.h"
#include "resultados/execucao_check.h"
#include "settings/configuracoes.h"
#include "web/causas_web.h"
#include "web/cliente_http.h"

constexpr int TAMANHO_URL = 16383;
constexpr size_t TAMANHO_TEXTO = 1024;
static const char MEMBRO_TEMPO[] = "last_udp_comm_timestamp";

static const char* ouVazio(const char* texto) { return texto ? texto : ""; }

char* getApiUrlComplete() {
    char* id = obterIdTls();
    if (!id) {
        logData(NIVEL_ERROR, "getApiUrlComplete", 17, "falha ao encontrar o id do tls");
        logData(NIVEL_ERROR, "getApiUrlComplete", 18, "retornando null");
        return nullptr;
    }
    char* url = (char*)platMalloc(TAMANHO_URL);
    // The id goes into a query: anything but a plain decimal id is percent-encoded.
    char* idCodificado = url ? codificarParaUrl(id) : nullptr;
    if (!idCodificado) {
        if (url) platFree(url);
        logData(NIVEL_ERROR, "getApiUrlComplete", 25, "falha ao alocar memoria ");
        logData(NIVEL_ERROR, "getApiUrlComplete", 26, "retornando null");
        return nullptr;
    }
    const char* host = obterConfiguracoes()->hostPortal;
    int concatenou = concat_strings(url, TAMANHO_URL, 4, "https://", host ? host : "",
                                    "/request_services/get_last_udp_comm.json?id=", idCodificado);
    free_s(idCodificado);
    if (!concatenou) {
        logData(NIVEL_ERROR, "getApiUrlComplete", 37, "falha ao concatenar");
        logData(NIVEL_ERROR, "getApiUrlComplete", 38, "retornando null");
        platFree(url);
        return nullptr;
    }
    return url;
}

// The portal answered, but the collector's record shows no datagram of now: the
// collector's host left empty comes first, then how old its last record is.
static void causaDaChegada(StructDeResultadoValidacao* resultado, const char* valor, int comparacao) {
    if (causaDasConfiguracoes(resultado, SERVICO_COLETOR, nullptr)) return;
    char evidencia[TAMANHO_EVIDENCIA_CAUSA];
    snprintf(evidencia, sizeof evidencia, "%s: %s; coletor %s porta UDP 3501", MEMBRO_TEMPO, valor ? valor : "(nenhum)",
             ouVazio(obterConfiguracoes()->hostColetorSyslog));
    if (valor && strcmp(valor, "null") == 0) {
        definirCausa(resultado, CAUSA_SYSLOG_NAO_CHEGOU, evidencia,
                     "o coletor nunca recebeu um datagrama deste PDV: a porta UDP 3501 até %s está bloqueada no caminho?",
                     ouVazio(obterConfiguracoes()->hostColetorSyslog));
        return;
    }
    double segundos = 0;
    if (comparacao == DATA_INVALIDA || segundosDesdeDataApi(valor, &segundos) != 0) {
        definirCausa(resultado, CAUSA_RESPOSTA_INVALIDA, evidencia,
                     "o portal deu como hora do último datagrama \"%s\", que não é uma data", valor ? valor : "");
        return;
    }
    if (comparacao == DATA_FUTURA) {
        long adiante = (long)-segundos;
        definirCausa(resultado, CAUSA_RELOGIO, evidencia,
                     "o coletor registrou o datagrama %ld h %02ld min à frente do relógio deste PDV (%s): o relógio do "
                     "PDV está atrasado",
                     adiante / 3600, adiante % 3600 / 60, valor);
        return;
    }
    long atras = (long)segundos;
    definirCausa(resultado, CAUSA_SYSLOG_NAO_CHEGOU, evidencia,
                 "o último datagrama que o coletor recebeu deste PDV é de %s, há %ld h %02ld min: os de agora não "
                 "chegaram (porta UDP 3501 até %s bloqueada?)",
                 valor, atras / 3600, atras % 3600 / 60, ouVazio(obterConfiguracoes()->hostColetorSyslog));
}

StructDeResultadoValidacao* validarChegadaSyslog(StructDeValidacao descritor) {
    StructRequisicao* requisicao = (StructRequisicao*)descritor.argumento;
    StructDeResultadoValidacao* resultado = addStructDeResultadoValidacaoToGlobalArray();
    if (!resultado) return nullptr;
    JsonResponse* resposta = httpRequest(requisicao->url);
    logMain("url:%s", requisicao->url ? requisicao->url : "(null)");
    char* texto = (char*)logME(TAMANHO_TEXTO);
    cJSON* json = resposta ? resposta->json : nullptr;
    long httpCode = resposta ? resposta->httpCode : 0;
    char* impresso = json ? cJSON_PrintUnformatted(json) : nullptr;
    const char* corpo = impresso ? impresso : "(null)";
    const cJSON* membro = cJSON_GetObjectItemCaseSensitive(json, MEMBRO_TEMPO);
    if (httpCode != 200) {
        if (resposta && resposta->fatos.codigo != 0) causaDaTransferencia(resultado, SERVICO_PORTAL, &resposta->fatos);
        else if (resposta) causaDoStatus(resultado, SERVICO_PORTAL, &resposta->fatos);
        logMain("resposta da API diferente de 200: %ld", httpCode);
        if (texto) snprintf(texto, TAMANHO_TEXTO, "response: %s   httpCode : %ld", corpo, httpCode);
        resultado->valido = 0;
        resultado->codigo = RESULT_API_ERROR;
    } else if (!membro) {
        definirCausa(resultado, CAUSA_RESPOSTA_INVALIDA, nullptr, "a resposta do portal não traz \"%s\"", MEMBRO_TEMPO);
        if (texto) snprintf(texto, TAMANHO_TEXTO, " %s. response: %s   httpCode : %ld", MEMBRO_TEMPO, corpo, httpCode);
        resultado->valido = 0;
        resultado->codigo = RESULT_JSON_FIELD_NOT_FOUND;
    } else {
        char* valor = textoDoMembro(membro);
        if (texto) snprintf(texto, TAMANHO_TEXTO, "response: %s   httpCode : %ld", corpo, httpCode);
        int comparacao = DATA_INVALIDA;
        if (valor && strcmp(valor, "null") == 0) {
            logMain("retorno campo tempo igual a null");
            resultado->valido = 0;
            resultado->codigo = RESULT_INVALID_TIME;
            causaDaChegada(resultado, valor, comparacao);
        } else if ((comparacao = compararDataFormatoApi(valor, TOLERANCIA_SYSLOG_SEGUNDOS)) != 0) {
            resultado->valido = 0;
            resultado->codigo = RESULT_INVALID_TIME;
            causaDaChegada(resultado, valor, comparacao);
        } else {
            resultado->valido = 1;
            resultado->codigo = RESULT_VALIDATION_SUCCESSFUL;
        }
        if (valor) free_s(valor);
    }
    if (texto) {
        free_s(resultado->texto);
        resultado->texto = texto;
    }
    if (impresso) cJSON_free(impresso);
    if (resposta) {
        cJSON_Delete(resposta->json);
        free_s(resposta);
    }
    return resultado;
}

void whrapStackValidarSyslog() {
    syslog(criarTestResultInfo(TESTE_CHK_SYSLOG, ACAO_SILENT_TEST, 1, mallocString("test syslog")));
    char* url = getApiUrlComplete();
    logData(NIVEL_INFO, "whrapStackValidarSyslog", 114, "url a ser validada: %s", url ? url : "(null)");
    StructRequisicao* requisicao = criarStructRequisicao();
    if (requisicao) {
        requisicao->url = url;
        StructDeValidacao descritor = {TIPO_REQUISICAO_WEB, requisicao, validarChegadaSyslog};
        StructTestRealizados* realizados = realizarTestes(TESTE_CHK_SYSLOG, ACAO_SILENT_COMFIRM, &descritor, 1);
        syslog(structTestRealizadosToTestResultInfo(realizados));
        free_s(requisicao);
    }
    if (url) platFree(url);
}
