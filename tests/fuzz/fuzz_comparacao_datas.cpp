// The three date comparisons, on each line of the input. The first byte picks the
// window (those the log cuts and the web checks use). The batch form, which reuses an
// hour's conversion for the next line of the same date and hour, must answer what a
// fresh conversion of each line answers, and what the one-line comparison answers
// while the clock has not moved; a line read in place, what the batch answers.
#include "platform/plataforma.h"

#include <string>

#include "apoio_fuzz.h"
#include "datas/comparacao_datas.h"

static const float JANELAS[] = {18000.0f, 72000.0f, 288000.0f, 0.0f, 1.0f};
static const int32_t TOLERANCIAS[] = {120, 14400, 0, 1, 2147483647};

static void conferirLote(LoteDeDatas* lote, const char* linha, float janela) {
    LoteDeDatas fresco;
    iniciarLoteDeDatas(&fresco, lote->formaDump);
    fresco.agora = lote->agora;
    time_t t = 0, tFresco = 0;
    // The same hour read in place, as the cuts read a line: what the batch gives for
    // a line feed and the line's first 19 bytes.
    if (strlen(linha) >= 19) {
        LoteDeDatas copia = *lote;
        time_t noLugar = 0, naCopia = 0;
        if (instanteNaMesmaHora(lote, linha, &noLugar) &&
            (instanteDoLote(&copia, ("\n" + std::string(linha, 19)).c_str(), &naCopia) != 0 || naCopia != noLugar))
            violacao("\"%s\": read in place %lld, through the batch %lld", linha, (long long)noLugar,
                     (long long)naCopia);
    }
    int r = instanteDoLote(lote, linha, &t);
    int rFresco = instanteDoLote(&fresco, linha, &tFresco);
    if (r != rFresco || (r == 0 && t != tFresco))
        violacao("the batch gives %d/%lld for \"%s\", a fresh conversion %d/%lld", r, (long long)t, linha, rFresco,
                 (long long)tFresco);
    time_t antes = platAgora();
    int sozinha = lote->formaDump ? compararDataFormatoDump(linha, janela) : compararDataFormatoLog(linha, janela);
    if (antes != platAgora() || antes != lote->agora) return;
    int emLote = r == 0 ? posicaoNoLote(lote, t, janela) : r;
    if (sozinha != emLote) violacao("\"%s\": alone %d, in the batch %d", linha, sozinha, emLote);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* dados, size_t tamanho) {
    prepararFuzz();
    if (tamanho < 1) return 0;
    float janela = JANELAS[dados[0] % 5];
    int32_t tolerancia = TOLERANCIAS[(dados[0] / 5) % 5];
    std::string texto((const char*)dados + 1, tamanho - 1);
    LoteDeDatas log, dump;
    iniciarLoteDeDatas(&log, 0);
    iniciarLoteDeDatas(&dump, 1);
    size_t inicio = 0;
    while (inicio <= texto.size()) {
        size_t fim = texto.find('\n', inicio);
        if (fim == std::string::npos) fim = texto.size();
        std::string linha = texto.substr(inicio, fim - inicio);
        const char* c = linha.c_str();
        conferirLote(&log, c, janela);
        conferirLote(&dump, c, janela);
        int api = compararDataFormatoApi(c, tolerancia);
        double segundos = 0;
        int desde = segundosDesdeDataApi(c, &segundos);
        if ((api == DATA_INVALIDA) != (desde == DATA_INVALIDA))
            violacao("\"%s\": the comparison says %d, the seconds since say %d", c, api, desde);
        inicio = fim + 1;
    }
    return 0;
}
