#include "platform/plataforma.h"

#include "client/comparacao_datas.h"
#include "client/conversao_hora.h"
#include "log/log.h"

static int ehEspaco(unsigned char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// Reads the numbers of a "%d"-only format the way the C scanner does (white space
// before a number skipped, an optional sign, any number of digits; a space in the
// format takes any run of white space) and returns how many it read. A number beyond
// the range of int is no date field and ends the reading.
static int lerNumeros(const char* texto, const char* formato, int* numeros, int maximo) {
    const char* t = texto;
    int lidos = 0;
    for (const char* f = formato; *f; f++) {
        if (f[0] == '%' && f[1] == 'd') {
            if (lidos == maximo) return lidos;
            f++;
            while (ehEspaco((unsigned char)*t)) t++;
            int negativo = 0;
            if (*t == '+' || *t == '-') negativo = *t++ == '-';
            if (*t < '0' || *t > '9') return lidos;
            long long v = 0;
            for (; *t >= '0' && *t <= '9'; t++) {
                v = v * 10 + (*t - '0');
                if (v > 2147483648LL) return lidos;
            }
            if (negativo) v = -v;
            if (v > 2147483647LL) return lidos;
            numeros[lidos++] = (int)v;
        } else if (ehEspaco((unsigned char)*f)) {
            while (ehEspaco((unsigned char)*t)) t++;
        } else {
            if (*t != *f) return lidos;
            t++;
        }
    }
    return lidos;
}

// Field positions in the text: year, month, day, hour, minute, second.
struct FormaData {
    const char* formato;
    int ano, mes, dia, hora, minuto, segundo;
    int horarioVerao;
};

static const FormaData FORMA_LOG = {"%d.%d.%d %d:%d:%d", 0, 1, 2, 3, 4, 5, 0};
static const FormaData FORMA_DUMP = {"%d/%d/%d %d:%d:%d", 2, 1, 0, 3, 4, 5, 0};
static const FormaData FORMA_API = {"%d-%d-%d %d:%d:%d", 0, 1, 2, 3, 4, 5, -1};

// 0 and the calendar time in *t, or -1 when the text does not convert.
static int converter(const char* data, const FormaData& forma, time_t* t) {
    int n[6];
    if (!data || lerNumeros(data, forma.formato, n, 6) < 6) return -1;
    struct tm hora;
    memset(&hora, 0, sizeof hora);
    // The year field is an int: a year this far out does not fit the record.
    if (n[forma.ano] < INT32_MIN + 1900) return -1;
    hora.tm_year = n[forma.ano] - 1900;
    if (n[forma.mes] == INT32_MIN) return -1;
    hora.tm_mon = n[forma.mes] - 1;
    hora.tm_mday = n[forma.dia];
    hora.tm_hour = n[forma.hora];
    hora.tm_min = n[forma.minuto];
    hora.tm_sec = n[forma.segundo];
    hora.tm_wday = 0;
    hora.tm_yday = 0;
    hora.tm_isdst = forma.horarioVerao;
    *t = converterHoraLocal(&hora);
    return *t == (time_t)-1 ? -1 : 0;
}

static int posicaoNaJanela(time_t agora, time_t t, double janela) {
    double d = difftime(agora, t);
    if (d > janela) return DATA_ANTIGA;
    if (d < -janela) return DATA_FUTURA;
    return DATA_NA_JANELA;
}

int compararDataFormatoLog(const char* data, float janelaSegundos) {
    time_t agora = platAgora();
    time_t t;
    if (converter(data, FORMA_LOG, &t) != 0) {
        logData(NIVEL_ERROR, "compararDataFormatoLog", 280, "Erro ao converter data fornecida");
        return DATA_INVALIDA;
    }
    return posicaoNaJanela(agora, t, (double)janelaSegundos);
}

int compararDataFormatoDump(const char* data, float janelaSegundos) {
    time_t agora = platAgora();
    time_t t;
    if (converter(data, FORMA_DUMP, &t) != 0) {
        printf("Erro ao converter data fornecida\n");
        return DATA_INVALIDA;
    }
    return posicaoNaJanela(agora, t, (double)janelaSegundos);
}

int compararDataFormatoApi(const char* data, int32_t toleranciaSegundos) {
    time_t agora = platAgora();
    time_t t;
    if (converter(data, FORMA_API, &t) != 0) return DATA_INVALIDA;
    return posicaoNaJanela(agora, t, (double)toleranciaSegundos);
}
