// The arrival and date answers: the syslog arrival check and the update service's date
// check, each against a small HTTP server on loopback that answers every request with
// the input as its body. The first byte picks the check; the rest is the body.
#include "platform/plataforma.h"

#include <cjson/cJSON.h>
#include <string>

#include "apoio_fuzz.h"
#include "resultados/resultados.h"
#include "relato/chegada_syslog.h"
#include "log/memoria.h"
#include "settings/configuracoes.h"
#include "web/verificacoes_web.h"

static int porta = 0;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    prepararFuzz();
    // The collector's host names the evidence of a late arrival; short time limits.
    static const char configuracoes[] =
        "{\"hostColetorSyslog\": \"127.0.0.9\", \"tempoLimiteConexaoSegundos\": \"5\","
        " \"tempoLimiteTransferenciaSegundos\": \"10\"}";
    std::string caminho = escreverNaPasta("vexdiagnose.json", (const uint8_t*)configuracoes, sizeof configuracoes - 1);
    setenv("VEXDIAGNOSE_CONFIG", caminho.c_str(), 1);
    iniciarConfiguracoes(pastaFuzz().c_str(), nullptr);
    porta = iniciarServidorDeRespostas("application/json");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* dados, size_t tamanho) {
    if (tamanho < 1) return 0;
    definirCorpoDaResposta(dados + 1, tamanho - 1);
    char url[64];
    snprintf(url, sizeof url, "http://127.0.0.1:%d/", porta);
    StructRequisicao requisicao = {url, 0, nullptr};
    StructDeResultadoValidacao* resultado;
    if (dados[0] & 1) {
        StructDeValidacao descritor = {TIPO_REQUISICAO_WEB, &requisicao, validarChegadaSyslog};
        resultado = validarChegadaSyslog(descritor);
    } else {
        // The date request as the check sends it.
        requisicao.json = cJSON_CreateObject();
        cJSON_AddStringToObject(requisicao.json, "m", "get_server_date");
        cJSON_AddStringToObject(requisicao.json, "u", "123456");
        StructDeValidacao descritor = {TIPO_REQUISICAO_WEB, &requisicao, validarServerDateWs};
        resultado = validarServerDateWs(descritor);
        cJSON_Delete(requisicao.json);
    }
    if (!resultado) violacao("no outcome");
    if (resultado->valido == 0 && !resultado->causa && !resultado->texto) violacao("a failure without a word");
    limparArraysGlobais();
    return 0;
}
