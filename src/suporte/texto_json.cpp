/*
 * Two helpers for the report's parts: one turns raw log bytes into a JSON string that is valid
 * whatever the bytes, the other turns a year-less log timestamp into a number that can be
 * compared.
 */
#include "platform/plataforma.h"
#include "platform/plat_texto.h"

#include <cjson/cJSON.h>

#include "log/memoria.h"
#include "suporte/relatorio_pacote.h"

cJSON* textoJson(const char* texto, size_t tamanho) {
    // Three bytes per replaced byte at most.
    char* limpo = (char*)logME(tamanho * 3 + 1);
    // Without memory the result is a JSON null, here and at the end, so callers can attach it
    // without a test.
    if (!limpo) return cJSON_CreateNull();
    const unsigned char* p = (const unsigned char*)texto;
    size_t usado = 0;
    for (size_t i = 0; i < tamanho;) {
        size_t n = (size_t)platSequenciaUtf8(p + i, tamanho - i, nullptr);
        // A NUL would end the JSON text early; it is shown like any bad byte.
        if (n == 0 || p[i] == 0) {
            memcpy(limpo + usado, "\xEF\xBF\xBD", 3);
            usado += 3;
            i++;
            continue;
        }
        memcpy(limpo + usado, p + i, n);
        usado += n;
        i += n;
    }
    limpo[usado] = '\0';
    cJSON* no = cJSON_CreateString(limpo);
    free_s(limpo);
    return no ? no : cJSON_CreateNull();
}

int ordinalHoraLog(const char* hora, size_t tamanho, int64_t* ordinal) {
    static const char MESES[] = "JanFebMarAprMayJunJulAugSepOctNovDec";
    if (tamanho != 15 || hora[3] != ' ' || hora[6] != ' ' || hora[9] != ':' || hora[12] != ':') return 0;
    int mes = -1;
    for (int m = 0; m < 12; m++)
        if (memcmp(hora, MESES + 3 * m, 3) == 0) mes = m;
    if (mes < 0) return 0;
    // Counting 31 days for every month keeps the order without a calendar. "Dec 19 05:35:49" gives
    // ((11 * 31 + 19) * 24 + 5) * 3600 + 35 * 60 + 49 = 31124149.
    const int posicoes[4] = {4, 7, 10, 13};
    int campos[4];
    for (int k = 0; k < 4; k++) {
        char a = hora[posicoes[k]], b = hora[posicoes[k] + 1];
        if (a < '0' || a > '9' || b < '0' || b > '9') return 0;
        campos[k] = (a - '0') * 10 + (b - '0');
    }
    *ordinal = (((int64_t)mes * 31 + campos[0]) * 24 + campos[1]) * 3600 + (int64_t)campos[2] * 60 + campos[3];
    return 1;
}
