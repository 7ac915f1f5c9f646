// Whether a timestamp text lies within a window around now. Each answers 1 when the
// time lies more than the window before now, 0 within it (bounds included), -1 more
// than the window after now and -2 when the text does not convert to a time.
#pragma once

#include <cstdint>
#include <cstring>
#include <ctime>

constexpr int DATA_ANTIGA = 1;
constexpr int DATA_NA_JANELA = 0;
constexpr int DATA_FUTURA = -1;
constexpr int DATA_INVALIDA = -2;

// The client's output log: "2024.05.17 08:03:11", taken as standard time.
int compararDataFormatoLog(const char* data, float janelaSegundos);
// The client's "dump.log": "17/05/2024 08:03:11", taken as standard time.
int compararDataFormatoDump(const char* data, float janelaSegundos);
// The web services' timestamps: "2024-05-17 08:03:11", daylight saving looked up.
int compararDataFormatoApi(const char* data, int32_t toleranciaSegundos);
// How many seconds now lies after a web-service timestamp (negative: the time lies
// ahead of this clock); DATA_INVALIDA when the text does not convert, else 0.
int segundosDesdeDataApi(const char* data, double* segundos);

// Many timestamps of one log against the same now: the clock is read once, and a
// line of the same date and hour as the one before reuses its conversion.
struct LoteDeDatas {
    time_t agora;
    int formaDump;     // 0: the output log's form, 1: the dump's
    char chave[13];    // the date and hour bytes of the last well-made timestamp
    int temChave;
    time_t inicioHora; // the calendar time of that hour's start
    int64_t invalidas; // timestamps that did not convert; only the first AVISOS_DATA_INVALIDA are told
};

// A log of undated lines would otherwise add an entry for each: the walk tells the
// first ones as each comparison does, and its caller the rest in one line.
constexpr int AVISOS_DATA_INVALIDA = 10;

// Reads the clock; formaDump as in LoteDeDatas.
void iniciarLoteDeDatas(LoteDeDatas* lote, int formaDump);
// The calendar time of data in *t and 0, or DATA_INVALIDA counted in invalidas and,
// for the first AVISOS_DATA_INVALIDA of the batch, told as the form's comparison
// tells it (compararDataFormatoLog, compararDataFormatoDump).
int instanteDoLote(LoteDeDatas* lote, const char* data, time_t* t);
// A line read in place, its first 19 bytes readable and free of NULs: 1 and the
// calendar time in *t when its timestamp begins it with the date and hour of the last
// well-made one (nearly every line), as instanteDoLote gives it for a line feed and
// those 19 bytes; 0 when the line must go through instanteDoLote. Inline, eight bytes
// at a time: the cuts ask it for every line.
inline int instanteNaMesmaHora(const LoteDeDatas* lote, const char* linha, time_t* t) {
    if (!lote->temChave) return 0;
    // The thirteen bytes as two words that overlap; the key's first byte is a digit,
    // so an equal line has no white space in front.
    uint64_t a, b, c, d;
    memcpy(&a, linha, 8);
    memcpy(&b, lote->chave, 8);
    memcpy(&c, linha + 5, 8);
    memcpy(&d, lote->chave + 5, 8);
    if (a != b || c != d) return 0;
    const unsigned char* m = (const unsigned char*)linha + sizeof lote->chave;
    unsigned m1 = m[1] - '0', m2 = m[2] - '0', s1 = m[4] - '0', s2 = m[5] - '0';
    if (m[0] != ':' || m[3] != ':' || m1 > 9 || m2 > 9 || s1 > 9 || s2 > 9) return 0;
    unsigned minuto = m1 * 10 + m2, segundo = s1 * 10 + s2;
    if (minuto > 59 || segundo > 59) return 0;
    *t = lote->inicioHora + (time_t)minuto * 60 + (time_t)segundo;
    return *t != (time_t)-1;
}
// What the form's comparison answers for a timestamp of calendar time t (inline: the
// cuts ask it for every line).
inline int posicaoNoLote(const LoteDeDatas* lote, time_t t, float janelaSegundos) {
    // What difftime gives, without a call: both come from the calendar, far from the
    // ends of time_t.
    double d = (double)((int64_t)lote->agora - (int64_t)t);
    if (d > (double)janelaSegundos) return DATA_ANTIGA;
    if (d < -(double)janelaSegundos) return DATA_FUTURA;
    return DATA_NA_JANELA;
}
