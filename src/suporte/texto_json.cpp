#include "platform/plataforma.h"

#include <cjson/cJSON.h>

#include "log/memoria.h"
#include "suporte/relatorio_pacote.h"

// Length of the valid UTF-8 sequence at p (at most resto bytes), or 0.
static size_t sequenciaUtf8(const unsigned char* p, size_t resto) {
    unsigned char c = p[0];
    if (c < 0x80) return 1;
    size_t n;
    uint32_t minimo, valor;
    if (c >= 0xC2 && c <= 0xDF) n = 2, minimo = 0x80, valor = c & 0x1F;
    else if (c >= 0xE0 && c <= 0xEF) n = 3, minimo = 0x800, valor = c & 0x0F;
    else if (c >= 0xF0 && c <= 0xF4) n = 4, minimo = 0x10000, valor = c & 0x07;
    else return 0;
    if (n > resto) return 0;
    for (size_t i = 1; i < n; i++) {
        if ((p[i] & 0xC0) != 0x80) return 0;
        valor = (valor << 6) | (p[i] & 0x3F);
    }
    if (valor < minimo || valor > 0x10FFFF || (valor >= 0xD800 && valor <= 0xDFFF)) return 0;
    return n;
}

cJSON* textoJson(const char* texto, size_t tamanho) {
    // Three bytes per replaced byte at most.
    char* limpo = (char*)logME(tamanho * 3 + 1);
    if (!limpo) return cJSON_CreateNull();
    const unsigned char* p = (const unsigned char*)texto;
    size_t usado = 0;
    for (size_t i = 0; i < tamanho;) {
        size_t n = sequenciaUtf8(p + i, tamanho - i);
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
