/*
 * Converts between civil dates and day counts with integer arithmetic alone. The compiler's date
 * passes through diasDesde1970 to become seconds, and relogiosAtuais pairs it with the platform's
 * clock.
 */
#include "platform/plataforma.h"

#include "web/data_compilacao.h"

int64_t diasDesde1970(int64_t ano, unsigned mes, unsigned dia) {
    // Years run from March, so a leap day falls at the year's end: 1970-01-01 becomes day 306 of
    // 1969, and the result is 0.
    ano -= mes <= 2;
    const int64_t era = (ano >= 0 ? ano : ano - 399) / 400;
    const unsigned anoDaEra = (unsigned)(ano - era * 400);
    const unsigned diaDoAno = (153 * (mes > 2 ? mes - 3 : mes + 9) + 2) / 5 + dia - 1;
    const unsigned diaDaEra = anoDaEra * 365 + anoDaEra / 4 - anoDaEra / 100 + diaDoAno;
    return era * 146097 + (int64_t)diaDaEra - 719468;
}

void formatarDia(int64_t segundos, char* texto, size_t tamanho) {
    // The inverse of diasDesde1970.
    int64_t z = (segundos >= 0 ? segundos : segundos - 86399) / 86400 + 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned diaDaEra = (unsigned)(z - era * 146097);
    // The corrections remove leap days before dividing; on an era's last day, 146096, they leave
    // 145999, so the year stays 399 instead of reaching 400.
    const unsigned anoDaEra = (diaDaEra - diaDaEra / 1460 + diaDaEra / 36524 - diaDaEra / 146096) / 365;
    const unsigned diaDoAno = diaDaEra - (365 * anoDaEra + anoDaEra / 4 - anoDaEra / 100);
    const unsigned mp = (5 * diaDoAno + 2) / 153;
    const unsigned dia = diaDoAno - (153 * mp + 2) / 5 + 1;
    const unsigned mes = mp < 10 ? mp + 3 : mp - 9;
    const int64_t ano = (int64_t)anoDaEra + era * 400 + (mes <= 2);
    snprintf(texto, tamanho, "%04lld-%02u-%02u", (long long)ano, mes, dia);
}

int64_t dataDaCompilacao() {
    // __DATE__ is "Mmm dd yyyy", the day padded with a space.
    static const char data[] = __DATE__;
    static const char meses[] = "JanFebMarAprMayJunJulAugSepOctNovDec";
    unsigned mes = 1;
    for (unsigned i = 0; i < 12; i++)
        if (memcmp(data, meses + 3 * i, 3) == 0) mes = i + 1;
    // atoi skips the padding space, so a one-digit day reads correctly.
    unsigned dia = (unsigned)atoi(data + 4);
    int64_t ano = atoi(data + 7);
    return (diasDesde1970(ano, mes, dia ? dia : 1) - 1) * 86400;
}

Relogios relogiosAtuais() { return Relogios{(int64_t)platAgora(), dataDaCompilacao()}; }
