// Heap, file-open, send and thread-start calls go through one table, so that a test
// can make the Nth call fail without touching the code under test.
#pragma once

#include <cstddef>
#include <cstdio>

#include "platform/plat_sockets.h"

struct PlatChamadas {
    void* (*malloc)(size_t tamanho);
    void* (*calloc)(size_t quantidade, size_t tamanho);
    void* (*realloc)(void* bloco, size_t tamanho);
    void (*free)(void* bloco);
    // Receives the native path (UTF-8, as every text of the program).
    FILE* (*fopen)(const char* caminhoNativo, const char* modo);
    long (*enviarPara)(PlatSocket s, const char* ip, int porta, const void* dados, size_t tamanho);
    // As platIniciarThread: 0 when the detached thread started, else an error number.
    int (*iniciarThread)(void (*funcao)(void*), void* contexto);
    // As platIniciarThreadAguardavel: the thread, or NULL when it did not start.
    struct PlatThread* (*iniciarThreadAguardavel)(void (*funcao)(void*), void* contexto);
};

extern PlatChamadas platChamadas;

// The system's own open, the table's default: fopen on POSIX; on Windows CreateFileW
// sharing reads, writes and deletes, so that the client can rename or delete a log of
// its own while the program reads it.
FILE* platAbrirArquivoDoSistema(const char* caminhoNativo, const char* modo);

// Puts the system's own functions back in the table.
void platRestaurarChamadas();

void* platMalloc(size_t tamanho);
void* platCalloc(size_t quantidade, size_t tamanho);
void* platRealloc(void* bloco, size_t tamanho);
// Silent on NULL. Above this layer it releases the blocks whose null release the run
// does not log; free_s (log/memoria.h) releases those whose null release it logs.
void platFree(void* bloco);

// Asks for large pages under a large block that is about to be filled (fewer page
// faults); a hint only, which a system without it ignores. Returns where within the
// block the large pages begin (the block itself when there are none): filled from
// there, the block faults least.
char* platPaginasGrandes(void* bloco, size_t tamanho);
