// The two 72-hour extracts of the client's logs: how many lines and the span of their
// timestamps.
#include "platform/plataforma.h"

#include <cjson/cJSON.h>

#include "suporte/relatorio_pacote.h"

// Days since 1970-01-01 of a civil date (proleptic Gregorian calendar).
static int64_t diasCivis(int64_t ano, int mes, int dia) {
    ano -= mes <= 2;
    int64_t era = (ano >= 0 ? ano : ano - 399) / 400;
    int64_t anoDaEra = ano - era * 400;
    int64_t diaDoAno = (153 * (mes + (mes > 2 ? -3 : 9)) + 2) / 5 + dia - 1;
    int64_t diaDaEra = anoDaEra * 365 + anoDaEra / 4 - anoDaEra / 100 + diaDoAno;
    return era * 146097 + diaDaEra - 719468;
}

// The line's first 19 bytes as seconds, in the form its log writes: "2024.05.17
// 08:03:11" for the output log, "17/05/2024 08:03:11" for the dump.
static int segundosDaLinha(const char* linha, size_t tamanho, int dump, int64_t* segundos) {
    if (tamanho < 19) return 0;
    char hora[20];
    memcpy(hora, linha, 19);
    hora[19] = '\0';
    int a, b, c, h, m, s;
    char sobra;
    const char* formato = dump ? "%d/%d/%d %d:%d:%d%c" : "%d.%d.%d %d:%d:%d%c";
    if (sscanf(hora, formato, &a, &b, &c, &h, &m, &s, &sobra) != 6) return 0;
    int ano = dump ? c : a, mes = b, dia = dump ? a : c;
    if (mes < 1 || mes > 12 || dia < 1 || dia > 31 || h < 0 || h > 23 || m < 0 || m > 59 || s < 0 || s > 60) return 0;
    *segundos = diasCivis(ano, mes, dia) * 86400 + h * 3600 + m * 60 + s;
    return 1;
}

cJSON* resumirExtrato(LeitorLinhas* leitor, int dump) {
    int64_t linhas = 0, semData = 0, menor = 0, maior = 0;
    char maisAntiga[20] = "", maisNova[20] = "";
    const char* linha;
    size_t tamanho;
    while (proximaLinha(leitor, &linha, &tamanho)) {
        linhas++;
        int64_t segundos;
        if (!segundosDaLinha(linha, tamanho, dump, &segundos)) {
            semData++;
            continue;
        }
        if (!maisAntiga[0] || segundos < menor) {
            menor = segundos;
            memcpy(maisAntiga, linha, 19);
            maisAntiga[19] = '\0';
        }
        if (!maisNova[0] || segundos > maior) {
            maior = segundos;
            memcpy(maisNova, linha, 19);
            maisNova[19] = '\0';
        }
    }
    cJSON* resumo = cJSON_CreateObject();
    cJSON_AddNumberToObject(resumo, "linhas", (double)linhas);
    cJSON_AddNumberToObject(resumo, "semData", (double)semData);
    if (maisAntiga[0]) {
        cJSON_AddItemToObject(resumo, "maisAntiga", textoJson(maisAntiga, 19));
        cJSON_AddItemToObject(resumo, "maisNova", textoJson(maisNova, 19));
        // In tenths of an hour.
        cJSON_AddNumberToObject(resumo, "horas", (double)((maior - menor) * 10 / 3600) / 10.0);
    } else {
        cJSON_AddNullToObject(resumo, "maisAntiga");
        cJSON_AddNullToObject(resumo, "maisNova");
        cJSON_AddNullToObject(resumo, "horas");
    }
    return resumo;
}
