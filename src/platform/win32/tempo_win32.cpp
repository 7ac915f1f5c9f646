#include "platform/plataforma.h"

#include <windows.h>

time_t platAgora() { return time(nullptr); }

// Local time comes from the system's zone rules, not from the run time: the run time
// obeys a TZ variable in its own format (a PDV with TZ=Australia/Sydney ran on UTC)
// and refuses every date before 1970, which glibc converts. So both directions are
// worked out here, on 64-bit seconds, from the rules the system gives for the year.

static const int64_t SEGUNDOS_DIA = 86400;

static int64_t divPiso(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

// Days from 1970-01-01 to the date of the proleptic Gregorian calendar (month 1..12).
static int64_t diasDaData(int64_t ano, int mes, int dia) {
    ano -= mes <= 2;
    int64_t era = divPiso(ano, 400);
    int64_t anoDaEra = ano - era * 400;
    int64_t diaDoAno = (153 * (mes + (mes > 2 ? -3 : 9)) + 2) / 5 + dia - 1;
    int64_t diaDaEra = anoDaEra * 365 + anoDaEra / 4 - anoDaEra / 100 + diaDoAno;
    return era * 146097 + diaDaEra - 719468;
}

static void dataDosDias(int64_t dias, int64_t* ano, int* mes, int* dia) {
    dias += 719468;
    int64_t era = divPiso(dias, 146097);
    int64_t diaDaEra = dias - era * 146097;
    int64_t anoDaEra = (diaDaEra - diaDaEra / 1460 + diaDaEra / 36524 - diaDaEra / 146096) / 365;
    int64_t diaDoAno = diaDaEra - (365 * anoDaEra + anoDaEra / 4 - anoDaEra / 100);
    int64_t mp = (5 * diaDoAno + 2) / 153;
    *dia = (int)(diaDoAno - (153 * mp + 2) / 5 + 1);
    *mes = (int)(mp < 10 ? mp + 3 : mp - 9);
    *ano = era * 400 + anoDaEra + (*mes <= 2);
}

// 0 Sunday .. 6 Saturday; 1970-01-01 was a Thursday.
static int64_t diaDaSemana(int64_t dias) { return dias + 4 - divPiso(dias + 4, 7) * 7; }

static int bissexto(int64_t ano) { return (ano % 4 == 0 && ano % 100 != 0) || ano % 400 == 0; }

static int diasNoMes(int64_t ano, int mes) {
    static const int dias[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return mes == 2 && bissexto(ano) ? 29 : dias[mes - 1];
}

// The zone's rules for one year, in minutes west of UTC as the system keeps them.
struct RegrasDoAno {
    int64_t ano;
    int temVerao;
    int64_t biasPadrao, biasVerao;      // minutes to add to local time to get UTC
    int64_t inicioVerao, fimVerao;      // UTC seconds of the two changes in that year
};

// A change's moment in the year as local seconds: the system gives it as the n-th
// (5: the last) weekday of a month at a time of day, or, with wYear set, a fixed date.
static int64_t mudancaLocal(const SYSTEMTIME& s, int64_t ano) {
    int dia = s.wDay;
    if (s.wYear == 0) {
        int64_t primeiro = diasDaData(ano, s.wMonth, 1);
        int semanaDoPrimeiro = (int)diaDaSemana(primeiro);
        dia = 1 + (s.wDayOfWeek - semanaDoPrimeiro + 7) % 7 + 7 * (s.wDay - 1);
        while (dia > diasNoMes(ano, s.wMonth)) dia -= 7;
    }
    return diasDaData(ano, s.wMonth, dia) * SEGUNDOS_DIA + s.wHour * 3600 + s.wMinute * 60 + s.wSecond;
}

static int regrasDoSistema(int64_t ano, RegrasDoAno* r) {
    TIME_ZONE_INFORMATION tz;
    // Years outside what a SYSTEMTIME holds take the rules of the nearest one it holds.
    USHORT consultado = (USHORT)(ano < 1601 ? 1601 : ano > 30827 ? 30827 : ano);
    if (!GetTimeZoneInformationForYear(consultado, nullptr, &tz) &&
        GetTimeZoneInformation(&tz) == TIME_ZONE_ID_INVALID)
        return 0;
    r->ano = ano;
    r->biasPadrao = (int64_t)tz.Bias + tz.StandardBias;
    r->biasVerao = (int64_t)tz.Bias + tz.DaylightBias;
    r->temVerao = tz.DaylightDate.wMonth != 0 && tz.StandardDate.wMonth != 0 && r->biasVerao != r->biasPadrao;
    if (r->temVerao) {
        // Summer starts at a standard-time moment and ends at a summer-time one.
        r->inicioVerao = mudancaLocal(tz.DaylightDate, ano) + r->biasPadrao * 60;
        r->fimVerao = mudancaLocal(tz.StandardDate, ano) + r->biasVerao * 60;
    }
    return 1;
}

// The rules of the years last asked, per thread (the log writes from the worker too);
// asked again after a second, so that a zone changed on the machine is followed.
static int regrasDoAno(int64_t ano, RegrasDoAno* r) {
    struct Guardada {
        RegrasDoAno regras;
        ULONGLONG quando;
        int usada;
    };
    static thread_local Guardada guardadas[4];
    ULONGLONG agora = GetTickCount64();
    Guardada& g = guardadas[(uint64_t)ano % 4];
    if (!g.usada || g.regras.ano != ano || agora - g.quando > 1000) {
        g.usada = regrasDoSistema(ano, &g.regras);
        g.quando = agora;
        if (!g.usada) return 0;
    }
    *r = g.regras;
    return 1;
}

static int emVerao(const RegrasDoAno& r, int64_t t) {
    if (!r.temVerao) return 0;
    // In the south summer spans the turn of the year.
    if (r.inicioVerao < r.fimVerao) return t >= r.inicioVerao && t < r.fimVerao;
    return t >= r.inicioVerao || t < r.fimVerao;
}

// The offset in minutes west of UTC at UTC second t and whether it is summer time,
// by the rules of the year that t falls in by standard time; 0 when the system gives
// no rules.
static int deslocamento(int64_t t, int64_t* bias, int* ehVerao) {
    int64_t ano, anoPadrao;
    int mes, dia;
    RegrasDoAno r;
    dataDosDias(divPiso(t, SEGUNDOS_DIA), &ano, &mes, &dia);
    if (!regrasDoAno(ano, &r)) return 0;
    // Near the turn of the year the local year may be the next or the one before.
    dataDosDias(divPiso(t - r.biasPadrao * 60, SEGUNDOS_DIA), &anoPadrao, &mes, &dia);
    if (anoPadrao != ano && !regrasDoAno(anoPadrao, &r)) return 0;
    *ehVerao = emVerao(r, t);
    *bias = *ehVerao ? r.biasVerao : r.biasPadrao;
    return 1;
}

// Local broken-down time of UTC second t, which may lie beyond time_t.
static int horaLocal(int64_t t, struct tm* saida) {
    int64_t bias;
    int ehVerao;
    if (!deslocamento(t, &bias, &ehVerao)) return -1;
    int64_t local = t - bias * 60;
    int64_t dias = divPiso(local, SEGUNDOS_DIA), resto = local - dias * SEGUNDOS_DIA;
    int64_t ano;
    int mes, dia;
    dataDosDias(dias, &ano, &mes, &dia);
    if (ano - 1900 < INT32_MIN || ano - 1900 > INT32_MAX) return -1;
    memset(saida, 0, sizeof *saida);
    saida->tm_year = (int)(ano - 1900);
    saida->tm_mon = mes - 1;
    saida->tm_mday = dia;
    saida->tm_hour = (int)(resto / 3600);
    saida->tm_min = (int)(resto / 60 % 60);
    saida->tm_sec = (int)(resto % 60);
    saida->tm_wday = (int)diaDaSemana(dias);
    saida->tm_yday = (int)(dias - diasDaData(ano, 1, 1));
    saida->tm_isdst = ehVerao;
    return 0;
}

int platHoraLocal(time_t t, struct tm* saida) { return horaLocal((int64_t)t, saida); }

// As mktime: fields out of their ranges carry into the next ones; the flag 0 takes the
// fields as standard time, 1 as summer time (where the zone has it), -1 looks it up.
time_t platMktime(struct tm* hora) {
    int64_t mes = hora->tm_mon;
    int64_t ano = (int64_t)hora->tm_year + 1900 + divPiso(mes, 12);
    mes -= divPiso(mes, 12) * 12;
    int64_t local = (diasDaData(ano, (int)mes + 1, 1) + hora->tm_mday - 1) * SEGUNDOS_DIA + (int64_t)hora->tm_hour * 3600 +
                    (int64_t)hora->tm_min * 60 + hora->tm_sec;
    RegrasDoAno r;
    int64_t anoLocal;
    int m, d;
    dataDosDias(divPiso(local, SEGUNDOS_DIA), &anoLocal, &m, &d);
    if (!regrasDoAno(anoLocal, &r)) return (time_t)-1;
    int64_t padrao = local + r.biasPadrao * 60, deVerao = local + r.biasVerao * 60;
    int64_t t;
    if (hora->tm_isdst == 0 || !r.temVerao) {
        t = padrao;
    } else if (hora->tm_isdst > 0) {
        t = deVerao;
    } else {
        // Looked up: standard time where those fields are standard time (a repeated
        // hour included), else summer time where they are that; an hour skipped by the
        // change is read as standard time.
        int64_t bias;
        int v;
        if (deslocamento(padrao, &bias, &v) && !v) t = padrao;
        else if (deslocamento(deVerao, &bias, &v) && v) t = deVerao;
        else t = padrao;
    }
    struct tm normalizada;
    if (horaLocal(t, &normalizada) != 0) return (time_t)-1;
    *hora = normalizada;
    // This program's time_t has 32 bits (December 1901 to January 2038); a date beyond
    // an end gives that end, so that it still lies before (or after) every time the
    // type holds, as the date itself does where time_t is wider.
    if (t < INT32_MIN) return (time_t)INT32_MIN;
    if (t > INT32_MAX) return (time_t)INT32_MAX;
    return (time_t)t;
}

// Taken when the program is loaded, so that the clock counts from the start.
static const ULONGLONG inicioDoPrograma = GetTickCount64();

int64_t platRelogioMs() { return (int64_t)(GetTickCount64() - inicioDoPrograma); }

void platDormirMs(unsigned milissegundos) { Sleep(milissegundos); }
