// Cuts of the client's logs: the newest lines, those inside a time window before
// now. cortarLog serves the support bundle's extracts; corteLogLinesValidacoes the
// rate checks, once per process through getCorteLogLinesValidacoes.
#pragma once

#include <cstdint>

constexpr int64_t MAX_LINHAS_CORTE = 1000000;
// The three nested windows of the rate checks' cut, in seconds.
constexpr float JANELA_PIVO30_SEGUNDOS = 18000.0f;
constexpr float JANELA_PIVO2_SEGUNDOS = 72000.0f;
constexpr float JANELA_PIVO8_SEGUNDOS = 288000.0f;

struct StructCorteLog {
    // The kept lines, newest first. Each begins with the line feed that precedes the
    // line in the file and holds the line up to, not including, its own line feed
    // (a carriage return before it stays).
    char* linhas[MAX_LINHAS_CORTE];
    int64_t quantidadeLinhas;  // slots filled
    int64_t pivo8;             // kept lines, from slot 0, of the longest window
    int64_t pivo2;             // of the middle window
    int64_t pivo30;            // of the shortest window
    char* arquivo;             // the path that was cut; NULL when its copy failed
};

// compararDataFormatoLog or compararDataFormatoDump (client/comparacao_datas.h).
typedef int (*ComparadorDeData)(const char* data, float janelaSegundos);

// The record last made by getCorteLogLinesValidacoes.
extern StructCorteLog* corteLogCache;
// Releases the cached cut, so that the next use cuts the log again.
void esquecerCorteLogCache();

// A new text with the bytes from inicio up to, not including, fim; NULL when fim is
// NULL or lies before inicio, or when it cannot be allocated.
char* extract_content(const char* inicio, const char* fim);
// The lines of the last horas hours, newest first, until the first older line; the
// record belongs to the caller (liberarCorteLog). NULL when the file cannot be read.
StructCorteLog* cortarLog(const char* caminho, ComparadorDeData comparar, float horas);
// The output log cut into the three windows, with their counts; NULL when the file
// cannot be read.
StructCorteLog* corteLogLinesValidacoes(const char* caminho);
// Keeps linha in the record when it lies in the window and updates the window's
// count; sets the window's flag at the first line older than the window.
void processarLinha(StructCorteLog* corte, char* linha, float janelaSegundos, int* janelaFechada,
                    int64_t* contagem);
// The cached cut of that path, made on first use; the cache owns it.
StructCorteLog* getCorteLogLinesValidacoes(const char* caminho);
// Releases the filled slots, the path and the record.
void liberarCorteLog(StructCorteLog* corte);
