// Cuts of the client's logs: the newest lines, those inside a time window before
// now. cortarLogPorLinha serves the support bundle's extracts; corteLogLinesValidacoes
// the rate checks, once per process through getCorteLogLinesValidacoes.
#pragma once

#include <cstdint>

#include "client/contagem_taxas.h"

struct PedacoDeLinha;

// The slots of cortarLog's record, which keeps its lines; the extract's walk and the
// validation cut keep none and have no such bound.
constexpr int64_t MAX_LINHAS_CORTE = 1000000;
// The three nested windows of the rate checks' cut, in seconds.
constexpr float JANELA_PIVO30_SEGUNDOS = 18000.0f;
constexpr float JANELA_PIVO2_SEGUNDOS = 72000.0f;
constexpr float JANELA_PIVO8_SEGUNDOS = 288000.0f;

struct StructCorteLog {
    // The kept lines of cortarLog, newest first. Each begins with the line feed that
    // precedes the line in the file and holds the line up to, not including, its own
    // line feed (a carriage return before it stays). The validation cut keeps none:
    // it counts them (contagens) as it walks, so that its memory does not follow the
    // log's size.
    char* linhas[MAX_LINHAS_CORTE];
    int64_t quantidadeLinhas;  // slots filled
    // The validation cut: the lines each window holds by their age, the longest
    // holding every kept line. A line dated ahead of this clock counts in all three.
    int64_t pivo8;             // the longest window
    int64_t pivo2;             // the middle window
    int64_t pivo30;            // the shortest window
    int64_t adiantadas;        // kept lines dated ahead of this clock
    int64_t segundosAdiante;   // how far ahead the furthest of them lies
    char* arquivo;             // the path that was cut; NULL when its copy failed
    // Where the kept lines live: large blocks, each starting with the address of the
    // one made before it, released with the record.
    char* blocos;
    char* livre;
    size_t tamanhoLivre;
    // The validation cut's counts of its lines; released with the record.
    ContagensDasTaxas* contagens;
};

// The size of the blocks that hold the kept lines (a longer line has its own): 8 MiB
// of lines from where the large pages begin.
constexpr size_t TAMANHO_BLOCO_LINHAS = 10u << 20;

// compararDataFormatoLog or compararDataFormatoDump (datas/comparacao_datas.h).
typedef int (*ComparadorDeData)(const char* data, float janelaSegundos);

// The record last made by getCorteLogLinesValidacoes.
extern StructCorteLog* corteLogCache;
// Releases the cached cut, so that the next use cuts the log again.
void esquecerCorteLogCache();

// A new text with the bytes from inicio up to, not including, fim; NULL when fim is
// NULL or lies before inicio, or when it cannot be allocated.
char* extract_content(const char* inicio, const char* fim);
// The lines of the last horas hours, newest first, until the first older line or
// the MAX_LINHAS_CORTE-th (told); the record belongs to the caller (liberarCorteLog). NULL when the file cannot be read.
StructCorteLog* cortarLog(const char* caminho, ComparadorDeData comparar, float horas);
// The output log cut into the three windows, each line counted in every window that
// holds its age, with their counts and, for each of the servers, its rate checks'
// counts; NULL when the file cannot be read (a record whose counts could not be
// allocated has none).
StructCorteLog* corteLogLinesValidacoes(const char* caminho, const char* const* servidores, int quantidadeServidores);
// The cached cut of that path, made on first use with the configured servers; the
// cache owns it. A server not counted in it (servidor, when not NULL) makes a new cut
// that counts it too.
StructCorteLog* getCorteLogLinesValidacoes(const char* caminho, const char* servidor = nullptr);
// The walk of cortarLog with nothing kept: each line it would keep goes to guardar
// instead (the line without its leading line feed, NULs left out), newest first,
// with the same log lines, and every line of the window however many (no record to
// fill). Returns how many it handed, -1 when the file cannot be read.
int64_t cortarLogPorLinha(const char* caminho, ComparadorDeData comparar, float horas,
                          void (*guardar)(const PedacoDeLinha* linha, void* contexto), void* contexto);
// Releases the kept lines, the counts, the path and the record.
void liberarCorteLog(StructCorteLog* corte);
