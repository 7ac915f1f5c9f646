// A whole data log read entry by entry, from a file or from a zip entry.
#pragma once

#include <cstdint>

#include "suporte/entrada_dados.h"
#include "suporte/leitor_linhas.h"

// A file that starts with this many damaged lines and no entry is not a data log:
// reading stops there instead of reporting every line of, say, a zip.
constexpr int64_t LINHAS_ATE_DESISTIR = 100;

struct ContagemDados {
    int64_t entradas;     // entries with the line form
    int64_t danificadas;  // non-empty lines that are not
    int64_t porNivel[5];
    int desistiu;  // stopped early: nothing there looked like a data log
};

typedef void (*VisitarEntrada)(const EntradaDados* entrada, void* contexto);
// numeroLinha counts the file's lines from 1.
typedef void (*VisitarDanificada)(int64_t numeroLinha, void* contexto);

// Reads every line of the reader. 0 when the plain-text buffer can't be allocated.
int lerLogDados(LeitorLinhas* leitor, VisitarEntrada entrada, VisitarDanificada danificada, void* contexto,
                ContagemDados* contagem);
