// Every check of the last run with its result, whether it passed and its likely
// cause, from what the run wrote: a silent run sends each result as a syslog datagram
// and copies it into the data log, an interactive one writes a diag line for the
// failed check only; both write each check's lines into the main log.
#include "platform/plataforma.h"

#include <cjson/cJSON.h>

#include "resultados/resultados.h"
#include "suporte/relatorio_pacote.h"

cJSON* causaDaMensagem(const char* texto, size_t tamanho) {
    size_t n = strlen(PREFIXO_CAUSA);
    if (tamanho <= n || memcmp(texto, PREFIXO_CAUSA, n) != 0) return nullptr;
    const char* codigo = texto + n;
    const char* fim = texto + tamanho;
    for (const char* p = codigo; p + 3 <= fim; p++) {
        if (memcmp(p, "): ", 3) != 0) continue;
        if (p == codigo) return nullptr;
        cJSON* causa = cJSON_CreateObject();
        cJSON_AddItemToObject(causa, "codigo", textoJson(codigo, (size_t)(p - codigo)));
        cJSON_AddItemToObject(causa, "texto", textoJson(p + 3, (size_t)(fim - p - 3)));
        return causa;
    }
    return nullptr;
}

static const cJSON* campo(const cJSON* objeto, const char* nome) {
    return objeto ? cJSON_GetObjectItemCaseSensitive(objeto, nome) : nullptr;
}

static int mesmoTexto(const cJSON* a, const cJSON* b) {
    return cJSON_IsString(a) && cJSON_IsString(b) && strcmp(a->valuestring, b->valuestring) == 0;
}

// The main log and the datagram copy both keep the first bytes of a long message.
static int mensagensCompativeis(const cJSON* a, const cJSON* b) {
    if (!cJSON_IsString(a) || !cJSON_IsString(b)) return 1;
    size_t na = strlen(a->valuestring), nb = strlen(b->valuestring);
    return memcmp(a->valuestring, b->valuestring, na < nb ? na : nb) == 0;
}

static cJSON* copia(const cJSON* item) {
    return item ? cJSON_Duplicate(item, 1) : cJSON_CreateNull();
}

// passou: 1, 0, or -1 when the bundle does not tell.
static cJSON* check(const cJSON* origem, const cJSON* resultado, int passou, const cJSON* mensagem,
                    const cJSON* causa) {
    cJSON* c = cJSON_CreateObject();
    cJSON_AddItemToObject(c, "hora", copia(campo(origem, "hora")));
    cJSON_AddItemToObject(c, "teste", copia(campo(origem, "teste")));
    cJSON_AddItemToObject(c, "numero", copia(campo(origem, "numero")));
    cJSON_AddItemToObject(c, "acao", copia(campo(origem, "acao")));
    cJSON_AddItemToObject(c, "resultado", copia(resultado));
    cJSON_AddItemToObject(c, "passou", passou < 0 ? cJSON_CreateNull() : cJSON_CreateBool(passou));
    cJSON_AddItemToObject(c, "mensagem", copia(mensagem));
    // What the user saw for it.
    const cJSON* numero = campo(origem, "numero");
    int indice = passou == 1 ? 999 : cJSON_IsNumber(numero) ? (int)numero->valuedouble : -1;
    const char* usuario = passou >= 0 && indice >= 0 && indice < 1000 ? mensagensUsuario[indice] : nullptr;
    cJSON_AddItemToObject(c, "mensagemUsuario", usuario ? cJSON_CreateString(usuario) : cJSON_CreateNull());
    // A passed check has no cause.
    cJSON_AddItemToObject(c, "causa", passou != 1 && cJSON_IsObject(causa) ? copia(causa) : cJSON_CreateNull());
    return c;
}

// Silent mode: the datagram carries no failed flag, and its result and message do not
// tell one either (a rate check's result is its percentage, and a noted success has
// no prefix of its own). What tells is the main log, written by every version of the
// program: a failed check's composed message is followed by its user message before
// "FINALIZANDO TESTE". Each datagram is matched to the next check of the main log with
// its name and message; the cause entry before a datagram only serves when the main
// log has no match (a program without cause records leaves a failed check without
// one, so it can't tell a pass).
static cJSON* juntarSilencioso(const cJSON* datagramas, const cJSON* doLog) {
    cJSON* checks = cJSON_CreateArray();
    int proximo = 0, total = cJSON_GetArraySize(doLog);
    const cJSON* d;
    cJSON_ArrayForEach(d, datagramas) {
        const cJSON* par = nullptr;
        for (int q = proximo; q < total && !par; q++) {
            const cJSON* m = cJSON_GetArrayItem(doLog, q);
            if (mesmoTexto(campo(d, "teste"), campo(m, "teste")) && mesmoTexto(campo(d, "acao"), campo(m, "acao")) &&
                mensagensCompativeis(campo(d, "mensagem"), campo(m, "mensagem"))) {
                par = m;
                proximo = q + 1;
            }
        }
        const cJSON* causa = campo(d, "causa");
        int passou = par ? cJSON_IsTrue(campo(par, "passou")) : cJSON_IsObject(causa) ? 0 : -1;
        if (!cJSON_IsObject(causa) && par) causa = campo(par, "causa");
        cJSON_AddItemToArray(checks, check(d, campo(d, "resultado"), passou, campo(d, "mensagem"), causa));
    }
    return checks;
}

// Interactive mode (or a silent run that copied no datagram): the checks as the main
// log has them. A failed check of the round has its diag line, marked as of this
// round, which holds its result and its whole message; a passed one's result is
// written nowhere.
static cJSON* juntarDoLog(const cJSON* doLog, const cJSON* diag) {
    const cJSON* linhasDiag = campo(diag, "checksFalhos");
    const cJSON* daRodada[128];
    int quantasDiag = 0;
    const cJSON* linha;
    cJSON_ArrayForEach(linha, linhasDiag) {
        if (cJSON_IsTrue(campo(linha, "daUltimaRodada")) && quantasDiag < 128) daRodada[quantasDiag++] = linha;
    }
    cJSON* checks = cJSON_CreateArray();
    int falhas = 0;
    const cJSON* m;
    cJSON_ArrayForEach(m, doLog) {
        int passou = cJSON_IsTrue(campo(m, "passou"));
        const cJSON* diagDoCheck = !passou && falhas < quantasDiag ? daRodada[falhas] : nullptr;
        if (!passou) falhas++;
        cJSON_AddItemToArray(checks, check(m, campo(diagDoCheck, "resultado"), passou,
                                           diagDoCheck ? campo(diagDoCheck, "mensagem") : campo(m, "mensagem"),
                                           campo(m, "causa")));
    }
    return checks;
}

cJSON* checksDaUltimaRodada(cJSON* execucao, cJSON* diag, cJSON* dados, const char** origem) {
    cJSON* rodada = execucao ? cJSON_GetObjectItemCaseSensitive(execucao, "rodada") : nullptr;
    cJSON* doLog = cJSON_IsObject(rodada) ? cJSON_DetachItemFromObjectCaseSensitive(rodada, CHAVE_CHECKS_DO_LOG)
                                          : nullptr;
    cJSON* ultima = dados ? cJSON_GetObjectItemCaseSensitive(dados, "ultimaExecucao") : nullptr;
    cJSON* datagramas = ultima ? cJSON_DetachItemFromObjectCaseSensitive(ultima, CHAVE_DATAGRAMAS) : nullptr;
    const cJSON* modo = campo(ultima, "modo");
    int silencioso = cJSON_IsString(modo) && strcmp(modo->valuestring, "silencioso") == 0;
    cJSON* checks;
    if (silencioso && cJSON_GetArraySize(datagramas) > 0) {
        *origem = "datagramas do log de dados";
        checks = juntarSilencioso(datagramas, doLog);
    } else if (cJSON_GetArraySize(doLog) > 0) {
        *origem = silencioso ? "log principal (a execução não copiou nenhum datagrama no log de dados)"
                             : "log principal e log diag";
        checks = juntarDoLog(doLog, silencioso ? nullptr : diag);
    } else {
        *origem = nullptr;
        checks = cJSON_CreateArray();
    }
    cJSON_Delete(doLog);
    cJSON_Delete(datagramas);
    return checks;
}
