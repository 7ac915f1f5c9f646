#include "platform/plataforma.h"

#include "datas/comparacao_datas.h"
#include "datas/conversao_hora.h"
#include "log/log.h"
#include "log/textos.h"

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

// The form every well-made line has ("2024.05.17 08:03:11"): each field two digits
// but the year's four, the separators in their places, no digit after the seconds.
// Read from fixed positions it gives what lerNumeros gives, at a fraction of the
// cost per line. modelo marks digits with 'd'; inicio holds each field's offset.
struct FormaFixa {
    char modelo[20];
    int inicio[6], digitos[6];
};

static inline int digito(char c) { return (unsigned)(unsigned char)(c - '0') <= 9; }

// The modelo tested byte by byte in order, so that a shorter text ends at its
// terminator; inlined for each form, so that the model is known when compiled.
template <int N>
static inline __attribute__((always_inline)) int casaComModelo(const char* t, const char (&modelo)[N]) {
#pragma GCC unroll 19
    for (int i = 0; i < 19; i++)
        if (modelo[i] == 'd' ? !digito(t[i]) : t[i] != modelo[i]) return 0;
    return !digito(t[19]);
}

static inline __attribute__((always_inline)) int lerFormaFixa(const char* t, const FormaFixa& fixa, int* numeros) {
    while (ehEspaco((unsigned char)*t)) t++;
    if (!casaComModelo(t, fixa.modelo)) return 0;
    for (int k = 0; k < 6; k++) {
        const char* d = t + fixa.inicio[k];
        numeros[k] = fixa.digitos[k] == 4 ? (d[0] - '0') * 1000 + (d[1] - '0') * 100 + (d[2] - '0') * 10 + (d[3] - '0')
                                          : (d[0] - '0') * 10 + (d[1] - '0');
    }
    return 1;
}

// Field positions in the text: year, month, day, hour, minute, second.
struct FormaData {
    const char* formato;
    int ano, mes, dia, hora, minuto, segundo;
    int horarioVerao;
    FormaFixa fixa;
};

static const FormaData FORMA_LOG = {
    "%d.%d.%d %d:%d:%d", 0, 1, 2, 3, 4, 5, 0, {"dddd.dd.dd dd:dd:dd", {0, 5, 8, 11, 14, 17}, {4, 2, 2, 2, 2, 2}}};
static const FormaData FORMA_DUMP = {
    "%d/%d/%d %d:%d:%d", 2, 1, 0, 3, 4, 5, 0, {"dd/dd/dddd dd:dd:dd", {0, 3, 6, 11, 14, 17}, {2, 2, 4, 2, 2, 2}}};
static const FormaData FORMA_API = {
    "%d-%d-%d %d:%d:%d", 0, 1, 2, 3, 4, 5, -1, {"dddd-dd-dd dd:dd:dd", {0, 5, 8, 11, 14, 17}, {4, 2, 2, 2, 2, 2}}};

// 0 and the calendar time in *t, or -1 when the text does not convert.
static int converterNumeros(const int* n, const FormaData& forma, time_t* t);

static int converter(const char* data, const FormaData& forma, time_t* t) {
    int n[6];
    if (!data) return -1;
    if (!lerFormaFixa(data, forma.fixa, n) && lerNumeros(data, forma.formato, n, 6) < 6) return -1;
    return converterNumeros(n, forma, t);
}

static int converterNumeros(const int* n, const FormaData& forma, time_t* t) {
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
    // What difftime gives, without a call per line: both come from the calendar, far
    // from the ends of time_t.
    double d = (double)((int64_t)agora - (int64_t)t);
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

int segundosDesdeDataApi(const char* data, double* segundos) {
    time_t agora = platAgora();
    time_t t;
    if (converter(data, FORMA_API, &t) != 0) return DATA_INVALIDA;
    *segundos = difftime(agora, t);
    return 0;
}

void iniciarLoteDeDatas(LoteDeDatas* lote, int formaDump) {
    memset(lote, 0, sizeof *lote);
    lote->agora = platAgora();
    lote->formaDump = formaDump;
}

// The well-made form with minutes and seconds in range: the hour of the line before
// is reused when its date and hour bytes are the same.
static int instanteDaFormaFixa(LoteDeDatas* lote, const FormaData& forma, const int* n, const char* texto, time_t* t) {
    time_t passo = (time_t)n[forma.minuto] * 60 + (time_t)n[forma.segundo];
    if (!(lote->temChave && memcmp(lote->chave, texto, sizeof lote->chave) == 0)) {
        struct tm hora;
        memset(&hora, 0, sizeof hora);
        hora.tm_year = n[forma.ano] - 1900;
        hora.tm_mon = n[forma.mes] - 1;
        hora.tm_mday = n[forma.dia];
        hora.tm_hour = n[forma.hora];
        hora.tm_min = n[forma.minuto];
        hora.tm_sec = n[forma.segundo];
        hora.tm_isdst = forma.horarioVerao;
        time_t inicio;
        if (!inicioDaHora(&hora, &inicio)) {
            lote->temChave = 0;
            *t = converterHoraLocal(&hora);
            return *t == (time_t)-1 ? -1 : 0;
        }
        memcpy(lote->chave, texto, sizeof lote->chave);
        lote->temChave = 1;
        lote->inicioHora = inicio;
    }
    *t = lote->inicioHora + passo;
    return *t == (time_t)-1 ? -1 : 0;
}

// The same date and hour bytes as the last well-made timestamp (nearly every line
// of a log), with minutes and seconds well made and in range: only those two are
// read. Byte by byte in order, so that a shorter text ends at its terminator.
static int mesmaHora(const LoteDeDatas* lote, const char* texto, time_t* t) {
    if (!lote->temChave) return 0;
    for (size_t i = 0; i < sizeof lote->chave; i++)
        if (texto[i] != lote->chave[i]) return 0;
    const char* m = texto + sizeof lote->chave;
    if (!(m[0] == ':' && digito(m[1]) && digito(m[2]) && m[3] == ':' && digito(m[4]) && digito(m[5]) && !digito(m[6])))
        return 0;
    int minuto = (m[1] - '0') * 10 + (m[2] - '0'), segundo = (m[4] - '0') * 10 + (m[5] - '0');
    if (minuto > 59 || segundo > 59) return 0;
    *t = lote->inicioHora + (time_t)minuto * 60 + (time_t)segundo;
    return 1;
}

int instanteDoLote(LoteDeDatas* lote, const char* data, time_t* t) {
    const FormaData& forma = lote->formaDump ? FORMA_DUMP : FORMA_LOG;
    int n[6];
    int r;
    const char* inicio = data;
    while (ehEspaco((unsigned char)*inicio)) inicio++;
    if (mesmaHora(lote, inicio, t)) {
        r = *t == (time_t)-1 ? -1 : 0;
    } else if (lote->formaDump ? lerFormaFixa(data, FORMA_DUMP.fixa, n) : lerFormaFixa(data, FORMA_LOG.fixa, n)) {
        const char* texto = data;
        while (ehEspaco((unsigned char)*texto)) texto++;
        r = n[forma.minuto] <= 59 && n[forma.segundo] <= 59 ? instanteDaFormaFixa(lote, forma, n, texto, t)
                                                            : converterNumeros(n, forma, t);
    } else {
        r = lerNumeros(data, forma.formato, n, 6) < 6 ? -1 : converterNumeros(n, forma, t);
    }
    if (r == 0) return 0;
    if (lote->invalidas++ >= AVISOS_DATA_INVALIDA) return DATA_INVALIDA;
    if (lote->formaDump)
        printf("Erro ao converter data fornecida\n");
    else
        logData(NIVEL_ERROR, "compararDataFormatoLog", 280, "Erro ao converter data fornecida");
    return DATA_INVALIDA;
}


