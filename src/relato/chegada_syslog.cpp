#include "platform/plataforma.h"
#include "platform/plat_texto.h"

#include <cjson/cJSON.h>
#include <curl/curl.h>

#include <cmath>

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

// Beyond the arrival window, how far the collector's record may lie from the portal's
// own clock and still be this run's test datagram: the collector and the portal are two
// machines whose clocks need not agree to the second, the Date header has whole seconds
// and the answer takes its time. Three minutes beyond the window.
constexpr double TOLERANCIA_RELOGIO_CHEGADA = TOLERANCIA_SYSLOG_SEGUNDOS + 180;

// "5 h 00 min"; under an hour "3 min 20 s", under a minute "42 s"; from two days on
// "60 dias 3 h" (a clock left in another month).
static void duracao(double segundos, char* texto, size_t tamanho) {
    long long s = (long long)(segundos < 0 ? -segundos + 0.5 : segundos + 0.5);
    if (s < 60) snprintf(texto, tamanho, "%lld s", s);
    else if (s < 3600) snprintf(texto, tamanho, "%lld min %02lld s", s / 60, s % 60);
    else if (s < 2 * 86400) snprintf(texto, tamanho, "%lld h %02lld min", s / 3600, s % 3600 / 60);
    else snprintf(texto, tamanho, "%lld dias %lld h", s / 86400, s % 86400 / 3600);
}

static void horaLocal(time_t t, char* texto, size_t tamanho) {
    struct tm local;
    texto[0] = '\0';
    if (platHoraLocal(t, &local) == 0) strftime(texto, tamanho, "%Y-%m-%d %H:%M:%S", &local);
}

// This PDV's clock against the portal's own: its HTTP Date, an RFC 7231 date in GMT,
// read by the HTTP library's date parser (the three forms the RFC allows, in GMT; -1 for
// a text that is no date). 1, with the portal's time and how far this clock is ahead
// of it (negative: behind), when the portal sent one that reads.
static int relogioDoPortal(const FatosDaTransferencia* f, time_t* portal, double* adiantado) {
    if (!f || !f->dataHttp[0]) return 0;
    time_t t = curl_getdate(f->dataHttp, nullptr);
    if (t == (time_t)-1) return 0;
    *portal = t;
    *adiantado = (double)((int64_t)platAgora() - (int64_t)t);
    return 1;
}

// The test datagram did not leave this PDV: the collector's name did not resolve, or
// the system refused the socket or the send. That comes before what the portal says.
// A name that resolved to 0.0.0.0 (a filtering resolver's answer) sends the datagram
// nowhere. 1 when one was named.
static int causaDoEnvio(StructDeResultadoValidacao* resultado, const char* evidencia) {
    const EnvioSyslog* e = ultimoEnvioSyslog();
    if (!e) return 0;
    if (e->erroResolucao) {
        definirCausa(resultado, CAUSA_NOME_NAO_RESOLVIDO, evidencia,
                     "o nome do coletor de syslog %s (chave \"hostColetorSyslog\") não foi resolvido: nenhum datagrama "
                     "saiu deste PDV; verifique o DNS deste PDV ou a chave (%s)",
                     e->host, e->mensagemResolucao);
        return 1;
    }
    bool nenhures = strcmp(e->endereco, "0.0.0.0") == 0;
    if (!e->enviado && e->erroEnvio) {
        // The address only when the setting is a name.
        char destino[sizeof e->host + sizeof e->endereco + 4];
        if (e->endereco[0] && strcmp(e->endereco, e->host) != 0)
            snprintf(destino, sizeof destino, "%s (%s)", e->host, e->endereco);
        else snprintf(destino, sizeof destino, "%s", e->host);
        definirCausa(resultado, CAUSA_SYSLOG_NAO_CHEGOU, evidencia,
                     "o datagrama de teste não saiu deste PDV: o sistema recusou o envio a %s porta UDP 3501%s (%s, "
                     "código %d)",
                     destino, nenhures ? ", um endereço que não leva a lugar nenhum (um DNS que filtra o nome?)" : "",
                     e->mensagemEnvio, e->erroEnvio);
        return 1;
    }
    if (e->enviado && nenhures) {
        definirCausa(resultado, CAUSA_SYSLOG_NAO_CHEGOU, evidencia,
                     "o nome do coletor de syslog %s (chave \"hostColetorSyslog\") resolveu para 0.0.0.0 neste PDV, e "
                     "o datagrama de teste não foi a lugar nenhum: um DNS que filtra o nome?",
                     e->host);
        return 1;
    }
    return 0;
}

// The portal answered, but the collector's record shows no datagram of now: the
// collector's host left empty comes first, then the test datagram that did not leave,
// then how old the record is. When the portal sent its Date, the record's age is read
// by the portal's clock: a record that is fresh by it, while this PDV's clock makes it
// old (or ahead), is this PDV's clock, not the way to the collector.
static void causaDaChegada(StructDeResultadoValidacao* resultado, const char* valor, int comparacao,
                           const FatosDaTransferencia* fatos) {
    if (causaDasConfiguracoes(resultado, SERVICO_COLETOR, nullptr)) return;
    const char* coletor = ouVazio(obterConfiguracoes()->hostColetorSyslog);
    const EnvioSyslog* envio = ultimoEnvioSyslog();
    char evidencia[TAMANHO_EVIDENCIA_CAUSA];
    int n = snprintf(evidencia, sizeof evidencia, "%s: %s; coletor %s porta UDP 3501", MEMBRO_TEMPO,
                     valor ? valor : "(nenhum)", coletor);
    if (envio && n > 0 && (size_t)n < sizeof evidencia)
        n += snprintf(evidencia + n, sizeof evidencia - (size_t)n,
                      "; datagrama de teste: endereço %s, enviado: %s%s%s%s%s",
                      envio->endereco[0] ? envio->endereco : "(nenhum)", envio->enviado ? "sim" : "não",
                      envio->erroResolucao ? "; resolução: " : "", envio->mensagemResolucao,
                      envio->erroEnvio ? "; envio: " : "", envio->mensagemEnvio);
    time_t portal = 0;
    double adiantado = 0;
    int comRelogio = relogioDoPortal(fatos, &portal, &adiantado);
    if (fatos && fatos->dataHttp[0] && n > 0 && (size_t)n < sizeof evidencia) {
        if (comRelogio)
            snprintf(evidencia + n, sizeof evidencia - (size_t)n,
                     "; Date do portal: %s (este relógio está %+.0f s em relação a ele)", fatos->dataHttp, adiantado);
        else
            snprintf(evidencia + n, sizeof evidencia - (size_t)n, "; Date do portal: %s (não é uma data)",
                     fatos->dataHttp);
    }
    if (causaDoEnvio(resultado, evidencia)) return;
    if (valor && strcmp(valor, "null") == 0) {
        definirCausa(resultado, CAUSA_SYSLOG_NAO_CHEGOU, evidencia,
                     "o coletor nunca recebeu um datagrama deste PDV: a porta UDP 3501 até %s está bloqueada no caminho?",
                     coletor);
        return;
    }
    double segundos = 0;
    if (comparacao == DATA_INVALIDA || segundosDesdeDataApi(valor, &segundos) != 0) {
        definirCausa(resultado, CAUSA_RESPOSTA_INVALIDA, evidencia,
                     "o portal deu como hora do último datagrama \"%s\", que não é uma data", valor ? valor : "");
        return;
    }
    char idade[32], desvio[32];
    if (!comRelogio) {
        // Without the portal's clock, this PDV's is all there is to read the record by.
        duracao(segundos, idade, sizeof idade);
        if (comparacao == DATA_FUTURA) {
            definirCausa(resultado, CAUSA_RELOGIO, evidencia,
                         "o coletor registrou o datagrama %s à frente do relógio deste PDV (%s): o relógio do PDV está "
                         "atrasado",
                         idade, valor);
            return;
        }
        definirCausa(resultado, CAUSA_SYSLOG_NAO_CHEGOU, evidencia,
                     "o último datagrama que o coletor recebeu deste PDV é de %s, há %s: os de agora não chegaram "
                     "(porta UDP 3501 até %s bloqueada?)",
                     valor, idade, coletor);
        return;
    }
    double idadePeloPortal = segundos - adiantado;
    duracao(idadePeloPortal, idade, sizeof idade);
    duracao(adiantado, desvio, sizeof desvio);
    bool relogioErrado = fabs(adiantado) > TOLERANCIA_SYSLOG_SEGUNDOS;
    // By the portal's clock the record lies inside the window, so only this PDV's clock
    // made the check fail; or this clock is off by more than the window and the record
    // is as old as that, within a few minutes.
    if (fabs(idadePeloPortal) <= TOLERANCIA_SYSLOG_SEGUNDOS ||
        (relogioErrado && fabs(idadePeloPortal) <= TOLERANCIA_RELOGIO_CHEGADA)) {
        char horaPortal[32], horaPdv[32];
        horaLocal(portal, horaPortal, sizeof horaPortal);
        horaLocal(platAgora(), horaPdv, sizeof horaPdv);
        definirCausa(resultado, CAUSA_RELOGIO, evidencia,
                     "o relógio deste PDV está %s %s em relação ao do portal (portal: %s; PDV: %s; hora local): o "
                     "coletor recebeu o datagrama de teste (registrado em %s, %s%s%s pelo relógio do portal); acerte a "
                     "data, a hora e o fuso do PDV",
                     desvio, adiantado > 0 ? "adiantado" : "atrasado", horaPortal, horaPdv, valor,
                     idadePeloPortal < 0 ? "" : "há ", idade, idadePeloPortal < 0 ? " à frente" : "");
        return;
    }
    char alemDisso[160] = "";
    if (relogioErrado)
        snprintf(alemDisso, sizeof alemDisso, "; além disso, o relógio deste PDV está %s %s em relação ao do portal",
                 desvio, adiantado > 0 ? "adiantado" : "atrasado");
    if (idadePeloPortal < 0) {
        // Ahead of the portal's own clock: the collector's clock, or the zone of its
        // records, is off; not the way to it.
        definirCausa(resultado, CAUSA_RESPOSTA_INVALIDA, evidencia,
                     "o portal deu como hora do último datagrama %s, %s à frente do seu próprio relógio (%s): o relógio "
                     "do coletor ou o fuso dos seus registros está errado%s",
                     valor, idade, fatos->dataHttp, alemDisso);
        return;
    }
    definirCausa(resultado, CAUSA_SYSLOG_NAO_CHEGOU, evidencia,
                 "o último datagrama que o coletor recebeu deste PDV é de %s, há %s pelo relógio do portal: os de agora "
                 "não chegaram (porta UDP 3501 até %s bloqueada?)%s",
                 valor, idade, coletor, alemDisso);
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
    } else if (!json) {
        // A 200 whose body broke off is the transfer's failure, not the body's.
        if (resposta->fatos.codigo != 0) causaDaTransferencia(resultado, SERVICO_PORTAL, &resposta->fatos);
        else causaDaRespostaQueNaoEJson(resultado, SERVICO_PORTAL, &resposta->fatos, MEMBRO_TEMPO);
        if (texto) snprintf(texto, TAMANHO_TEXTO, " %s. response: %s   httpCode : %ld", MEMBRO_TEMPO, corpo, httpCode);
        resultado->valido = 0;
        resultado->codigo = RESULT_JSON_FIELD_NOT_FOUND;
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
            causaDaChegada(resultado, valor, comparacao, &resposta->fatos);
        } else if ((comparacao = compararDataFormatoApi(valor, TOLERANCIA_SYSLOG_SEGUNDOS)) != 0) {
            resultado->valido = 0;
            resultado->codigo = RESULT_INVALID_TIME;
            causaDaChegada(resultado, valor, comparacao, &resposta->fatos);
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
