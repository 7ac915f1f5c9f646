// Whether a timestamp text lies within a window around now. Each answers 1 when the
// time lies more than the window before now, 0 within it (bounds included), -1 more
// than the window after now and -2 when the text does not convert to a time.
#pragma once

#include <cstdint>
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
};

// Reads the clock; formaDump as in LoteDeDatas.
void iniciarLoteDeDatas(LoteDeDatas* lote, int formaDump);
// The calendar time of data in *t and 0, or DATA_INVALIDA told as the form's
// comparison tells it (compararDataFormatoLog, compararDataFormatoDump).
int instanteDoLote(LoteDeDatas* lote, const char* data, time_t* t);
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
