// Lines of a file or of a zip entry, read in large blocks, so that a log of any size
// is read in place with bounded memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

// Fills destino with up to tamanho bytes; returns how many, 0 at the end, -1 on error.
typedef int64_t (*LerBloco)(void* origem, char* destino, size_t tamanho);

// A longer line is given cut to this length (and counted in linhasCortadas).
constexpr size_t TAMANHO_MAXIMO_LINHA = 16u * 1024 * 1024;

struct LeitorLinhas {
    LerBloco ler;
    void* origem;
    char* buffer;
    size_t capacidade;
    size_t inicio;  // first byte not yet given
    size_t fim;     // end of the bytes read
    int terminou;
    int pulando;           // the rest of a cut line is dropped up to its line feed
    int erro;              // the source failed: the whole lines given so far are all there is
    int64_t numero;        // number of the last line given, from 1
    int64_t linhasCortadas;
    // A log and its old file: the old one is read first, the log after it as the rest
    // of the same lines (see seguirCom).
    LerBloco lerSeguinte;
    void* origemSeguinte;
    int naSeguinte;            // the first source is done; lines now come from the second
    int64_t linhasDaPrimeira;  // lines of the first source, when naSeguinte
    int erroNaPrimeira;        // the first source failed (its cut line dropped) after
                               // linhasDaPrimeira lines; the second was read all the same
};

// 1 on success; 0 when the block buffer can't be allocated.
int iniciarLeitorLinhas(LeitorLinhas* leitor, LerBloco ler, void* origem);
// The next line without its line feed (a carriage return before it is left off too).
// The text stays valid until the next call. 1 when a line was given, 0 at the end
// or after an error of the source.
int proximaLinha(LeitorLinhas* leitor, const char** linha, size_t* tamanho);
void encerrarLeitorLinhas(LeitorLinhas* leitor);
// After iniciarLeitorLinhas: once the first source ends, lines come from this one. A
// last line of the first without its line feed stays a line of its own.
void seguirCom(LeitorLinhas* leitor, LerBloco ler, void* origem);

// A LerBloco over an open FILE*.
int64_t lerBlocoDeArquivo(void* arquivo, char* destino, size_t tamanho);
