// The two 72-hour extracts of the client's logs: how many lines and the span of their
// timestamps.
#include "platform/plataforma.h"

#include <cjson/cJSON.h>

#include "suporte/datas_pacote.h"
#include "suporte/relatorio_pacote.h"

// Scans an extract once, counting lines and remembering the earliest and latest dated ones by
// their value in seconds. The first 19 characters of each of those two lines are kept beside the
// parsed date, so the summary can show the timestamp both as written and in ISO form. A date that
// yields an empty ISO text is reported as null.
static void adicionarData(cJSON* resumo, const char* chave, const char* chaveIso, const char* linha,
                          const DataCivil* data) {
    cJSON_AddItemToObject(resumo, chave, textoJson(linha, 19));
    char iso[20];
    escreverIso(data, iso);
    cJSON_AddItemToObject(resumo, chaveIso, iso[0] ? cJSON_CreateString(iso) : cJSON_CreateNull());
}

cJSON* resumirExtrato(LeitorLinhas* leitor, int dump) {
    int64_t linhas = 0, semData = 0, menor = 0, maior = 0;
    char maisAntiga[20] = "", maisNova[20] = "";
    DataCivil dataAntiga = {}, dataNova = {};
    const char* linha;
    size_t tamanho;
    while (proximaLinha(leitor, &linha, &tamanho)) {
        linhas++;
        DataCivil data;
        if (!dataDeLinhaCliente(linha, tamanho, dump, &data)) {
            semData++;
            continue;
        }
        int64_t segundos = segundosCivis(&data);
        // Empty text means that no date has been seen, so the first dated line sets both ends. On
        // a tie the earlier line stays.
        if (!maisAntiga[0] || segundos < menor) {
            menor = segundos;
            dataAntiga = data;
            memcpy(maisAntiga, linha, 19);
            maisAntiga[19] = '\0';
        }
        if (!maisNova[0] || segundos > maior) {
            maior = segundos;
            dataNova = data;
            memcpy(maisNova, linha, 19);
            maisNova[19] = '\0';
        }
    }
    cJSON* resumo = cJSON_CreateObject();
    cJSON_AddNumberToObject(resumo, "linhas", (double)linhas);
    cJSON_AddNumberToObject(resumo, "semData", (double)semData);
    // The same line fills both ends first, so testing one is enough. A span of 5400 seconds gives
    // 54000 / 3600 = 15, hence 1.5 hours; the division drops the remainder.
    if (maisAntiga[0]) {
        adicionarData(resumo, "maisAntiga", "maisAntigaIso", maisAntiga, &dataAntiga);
        adicionarData(resumo, "maisNova", "maisNovaIso", maisNova, &dataNova);
        // In tenths of an hour.
        cJSON_AddNumberToObject(resumo, "horas", (double)((maior - menor) * 10 / 3600) / 10.0);
    } else {
        cJSON_AddNullToObject(resumo, "maisAntiga");
        cJSON_AddNullToObject(resumo, "maisAntigaIso");
        cJSON_AddNullToObject(resumo, "maisNova");
        cJSON_AddNullToObject(resumo, "maisNovaIso");
        cJSON_AddNullToObject(resumo, "horas");
    }
    return resumo;
}
