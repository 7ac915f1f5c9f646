// Walks the lines of an open file from its end towards its start in large blocks,
// holding only the line at hand, so that a log of several GB is cut without being
// loaded.
#pragma once

#include <cstdint>
#include <cstdio>

// Blocks of at least 1 MiB; a smaller file takes a block of its own size.
constexpr size_t BLOCO_LEITURA_REVERSA = 4u << 20;

// Receives each line the walk examines (see percorrerDeTras), a new heap text the
// visitor takes over, or NULL when its copy could not be made (already logged).
// Returns 0 to go on, any other value to stop the walk with that value.
typedef int (*VisitanteDeLinha)(char* candidato, void* contexto);

// The walk: positions from the end of the file down to 1 (position 0 is never
// looked at). At each line feed p, the piece from p up to the previous line feed
// (or the end of the file) is examined when it is longer than 21 bytes: the visitor
// gets a copy that begins with that line feed and holds the line without its own
// line feed, NUL bytes left out. bloco is the caller's buffer of capacidade bytes.
// Returns 0 when the walk reached the start, the visitor's value when it stopped,
// -1 when the file could not be read.
int percorrerDeTras(FILE* arquivo, int64_t tamanho, char* bloco, size_t capacidade, VisitanteDeLinha visitar,
                    void* contexto);

// An examined line as it lies in the walk's buffers, without a copy: the bytes in
// the block at hand, then the rest of the line from later blocks (already without
// NULs). Valid only during the visit.
struct PedacoDeLinha {
    const char* noBloco;
    size_t nBloco;
    int comNulos;  // noBloco holds NUL bytes, to be left out
    const char* resto;
    size_t nResto;
    int falhou;    // the rest could not be held: the line cannot be had whole
    int64_t linhaDoFim;  // its number counted from the end of the file, as tail counts (1: the last line)
};

// Receives each examined line in place; returns as VisitanteDeLinha does.
typedef int (*VisitanteDePedaco)(const PedacoDeLinha* linha, void* contexto);

// The same walk as percorrerDeTras, handing each line in place.
int percorrerPedacosDeTras(FILE* arquivo, int64_t tamanho, char* bloco, size_t capacidade, VisitanteDePedaco visitar,
                           void* contexto);
// The line's length without its NULs.
size_t tamanhoDoPedaco(const PedacoDeLinha* linha);
// Writes the line without its NULs at destino; returns the end of what it wrote.
char* copiarPedaco(const PedacoDeLinha* linha, char* destino);
// Writes the first maximo bytes of the line (fewer when it is shorter), NULs left
// out; returns how many it wrote.
size_t inicioDoPedaco(const PedacoDeLinha* linha, char* destino, size_t maximo);
