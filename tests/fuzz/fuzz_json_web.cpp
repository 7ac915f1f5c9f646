// The web answers' JSON reader: the input is a body as a transfer gathers it.
#include "platform/plataforma.h"

#include <cjson/cJSON.h>

#include "apoio_fuzz.h"
#include "log/memoria.h"
#include "web/cliente_http.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* dados, size_t tamanho) {
    prepararFuzz();
    // parseJson takes the text over, as the transfer hands its buffer.
    JsonResponse* resposta = parseJson(textoDaEntrada(dados, tamanho), 200);
    if (!resposta || resposta->httpCode != 200) violacao("no answer record for a body");
    if (resposta->json) {
        // What the checks do with a parsed answer: its compact form for the logs.
        char* compacto = cJSON_PrintUnformatted(resposta->json);
        if (!compacto) violacao("a parsed answer does not print");
        cJSON* outra = cJSON_Parse(compacto);
        if (!outra) violacao("the compact form of an answer does not parse");
        cJSON_Delete(outra);
        cJSON_free(compacto);
    }
    cJSON_Delete(resposta->json);
    free_s(resposta);
    return 0;
}
