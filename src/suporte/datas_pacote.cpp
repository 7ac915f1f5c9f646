/*
 * Turns calendar dates into day and second counts that can be compared, and reads the two kinds of
 * log timestamp into DataCivil. A timestamp without a year gets one by trying years backwards from
 * a reference date until the result is valid and not too late.
 */
#include "platform/plataforma.h"

#include "suporte/datas_pacote.h"

int64_t diasCivis(int64_t ano, int mes, int dia) {
    // January and February count as the end of the year before, which puts the leap day last in
    // the shifted year.
    ano -= mes <= 2;
    // Division truncates toward zero, so negative years are lowered first to round down: year -1
    // gives era -1.
    int64_t era = (ano >= 0 ? ano : ano - 399) / 400;
    int64_t anoDaEra = ano - era * 400;
    // Months run from March as 0; April gives (153 * 1 + 2) / 5 = 31, the days of March before it.
    int64_t diaDoAno = (153 * (mes + (mes > 2 ? -3 : 9)) + 2) / 5 + dia - 1;
    int64_t diaDaEra = anoDaEra * 365 + anoDaEra / 4 - anoDaEra / 100 + diaDoAno;
    // For 1970-01-01 the era is 4 and diaDaEra 135080: 584388 + 135080 - 719468 = 0.
    return era * 146097 + diaDaEra - 719468;
}

int64_t segundosCivis(const DataCivil* d) {
    return diasCivis(d->ano, d->mes, d->dia) * 86400 + d->hora * 3600 + d->minuto * 60 + d->segundo;
}

static int bissexto(int ano) { return (ano % 4 == 0 && ano % 100 != 0) || ano % 400 == 0; }

static int diasDoMes(int ano, int mes) {
    static const int DIAS[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // mes must already be 1 to 12, or the index leaves the table; dataCivilValida tests it first.
    return mes == 2 && bissexto(ano) ? 29 : DIAS[mes - 1];
}

int dataCivilValida(const DataCivil* d) {
    // A leap second is written as :60 by some clocks.
    return d->ano >= 1 && d->ano <= 9999 && d->mes >= 1 && d->mes <= 12 && d->dia >= 1 &&
           d->dia <= diasDoMes(d->ano, d->mes) && d->hora >= 0 && d->hora <= 23 && d->minuto >= 0 && d->minuto <= 59 &&
           d->segundo >= 0 && d->segundo <= 60;
}

void escreverIso(const DataCivil* d, char saida[20]) {
    if (!d || !dataCivilValida(d)) {
        saida[0] = '\0';
        return;
    }
    snprintf(saida, 20, "%04d-%02d-%02dT%02d:%02d:%02d", d->ano, d->mes, d->dia, d->hora, d->minuto, d->segundo);
}

static int doisDigitos(const char* p, int* valor) {
    if (p[0] < '0' || p[0] > '9' || p[1] < '0' || p[1] > '9') return 0;
    *valor = (p[0] - '0') * 10 + (p[1] - '0');
    return 1;
}

int dataDeHoraLog(const char* hora, size_t tamanho, const DataCivil* referencia, DataCivil* saida) {
    static const char MESES[] = "JanFebMarAprMayJunJulAugSepOctNovDec";
    if (!referencia || !dataCivilValida(referencia)) return 0;
    // The length is tested first, so the fixed offsets below stay inside the text.
    if (tamanho != 15 || hora[3] != ' ' || hora[6] != ' ' || hora[9] != ':' || hora[12] != ':') return 0;
    DataCivil d = {};
    for (int m = 0; m < 12; m++)
        if (memcmp(hora, MESES + 3 * m, 3) == 0) d.mes = m + 1;
    if (d.mes == 0 || !doisDigitos(hora + 4, &d.dia) || !doisDigitos(hora + 7, &d.hora) ||
        !doisDigitos(hora + 10, &d.minuto) || !doisDigitos(hora + 13, &d.segundo))
        return 0;
    int64_t limite = segundosCivis(referencia) + 86400;
    // February 29th goes back to the last leap year; a day no year has is no date.
    for (d.ano = referencia->ano; d.ano > referencia->ano - 8; d.ano--) {
        // With a reference of 2025-01-02, "Dec 19" in 2025 is past the limit, so 2024 is taken.
        // Eight years are tried because leap years can be that far apart, as 1896 and 1904.
        if (dataCivilValida(&d) && segundosCivis(&d) <= limite) {
            *saida = d;
            return 1;
        }
    }
    return 0;
}

int dataDeLinhaCliente(const char* linha, size_t tamanho, int dump, DataCivil* saida) {
    if (tamanho < 19) return 0;
    char texto[20];
    memcpy(texto, linha, 19);
    texto[19] = '\0';
    int a, b, c, h, m, s;
    char sobra;
    const char* formato = dump ? "%d/%d/%d %d:%d:%d%c" : "%d.%d.%d %d:%d:%d%c";
    // Exactly 6 means nothing was left for the final %c; a seventh conversion would be trailing
    // text.
    if (sscanf(texto, formato, &a, &b, &c, &h, &m, &s, &sobra) != 6) return 0;
    DataCivil d = {dump ? c : a, b, dump ? a : c, h, m, s};
    // Day 31 of any month still orders the lines; only a date the calendar has gets an
    // ISO form.
    if (d.mes < 1 || d.mes > 12 || d.dia < 1 || d.dia > 31 || h < 0 || h > 23 || m < 0 || m > 59 || s < 0 || s > 60)
        return 0;
    *saida = d;
    return 1;
}
