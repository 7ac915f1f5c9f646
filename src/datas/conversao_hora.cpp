#include "platform/plataforma.h"

#include "datas/conversao_hora.h"

// The system's conversion may read the zone file on every call; a log cut converts
// hundreds of thousands of timestamps that share a handful of hours. The start of
// each hour is converted once and the rest of the hour follows from it, as long as
// the hour is a plain run of 3600 seconds (no zone change inside it).
struct HoraLembrada {
    int usada;
    int ano, mes, dia, hora, horarioVerao;
    int linear;    // 0: the hour holds a zone change, ask the conversion every time
    time_t inicio; // calendar time of minute 0, second 0
};

constexpr unsigned HORAS_LEMBRADAS = 64;
static HoraLembrada horasLembradas[HORAS_LEMBRADAS];

void esquecerConversoesDeHora() { memset(horasLembradas, 0, sizeof horasLembradas); }

static unsigned posicaoDa(const struct tm* h) {
    unsigned v = (unsigned)h->tm_year * 373u + (unsigned)h->tm_mon * 31u + (unsigned)h->tm_mday;
    v = v * 24u + (unsigned)h->tm_hour;
    v = v * 2u + (unsigned)(h->tm_isdst & 1);
    return (v ^ (v >> 7)) % HORAS_LEMBRADAS;
}

static HoraLembrada& lembrarHora(const struct tm* hora);

static time_t converterDireto(const struct tm* hora) {
    struct tm copia = *hora;
    return platMktime(&copia);
}

time_t converterHoraLocal(const struct tm* hora) {
    // "Look daylight saving up" can resolve a repeated hour either way, depending on
    // the conversion's own earlier answers: only the system can answer that alike.
    if (hora->tm_isdst != 0 && hora->tm_isdst != 1) return converterDireto(hora);
    // Minutes and seconds out of their range roll into other hours: asked directly.
    if (hora->tm_min < 0 || hora->tm_min > 59 || hora->tm_sec < 0 || hora->tm_sec > 59) return converterDireto(hora);

    HoraLembrada& e = lembrarHora(hora);
    if (!e.linear) return converterDireto(hora);
    return e.inicio + (time_t)hora->tm_min * 60 + (time_t)hora->tm_sec;
}

int inicioDaHora(const struct tm* hora, time_t* inicio) {
    if (hora->tm_isdst != 0 && hora->tm_isdst != 1) return 0;
    HoraLembrada& e = lembrarHora(hora);
    *inicio = e.inicio;
    return e.linear;
}

static HoraLembrada& lembrarHora(const struct tm* hora) {
    HoraLembrada& e = horasLembradas[posicaoDa(hora)];
    if (!e.usada || e.ano != hora->tm_year || e.mes != hora->tm_mon || e.dia != hora->tm_mday ||
        e.hora != hora->tm_hour || e.horarioVerao != hora->tm_isdst) {
        struct tm inicio = *hora;
        inicio.tm_min = 0;
        inicio.tm_sec = 0;
        struct tm fim = *hora;
        fim.tm_min = 59;
        fim.tm_sec = 59;
        time_t t0 = platMktime(&inicio);
        time_t t1 = platMktime(&fim);
        e.usada = 1;
        e.ano = hora->tm_year;
        e.mes = hora->tm_mon;
        e.dia = hora->tm_mday;
        e.hora = hora->tm_hour;
        e.horarioVerao = hora->tm_isdst;
        e.inicio = t0;
        e.linear = t0 != (time_t)-1 && t1 != (time_t)-1 && t1 - t0 == 3599;
    }
    return e;
}
