/*
 * Keeps the command line as UTF-16 for the whole run: platGuardarArgumentos must run first, since
 * platArgumentosLargos only hands out the stored array and its count.
 */
#include "platform/plataforma.h"
#include "platform/plat_texto.h"

#include <unistd.h>

static int quantidadeArgumentos = 0;
static uint16_t** argumentosLargos = nullptr;

static uint16_t* decodificar(const char* texto) {
    size_t capacidade = strlen(texto) + 1;  // never more units than bytes
    uint16_t* saida = (uint16_t*)malloc(capacidade * sizeof(uint16_t));
    // A text that cannot be converted becomes an empty argument, so the later ones keep their
    // index.
    if (saida && platNarrowParaUtf16(texto, saida, capacidade) < 0) saida[0] = 0;
    return saida;
}

void platGuardarArgumentos(int argc, char** argv) {
    quantidadeArgumentos = argc;
    argumentosLargos = (uint16_t**)calloc((size_t)argc + 1, sizeof(uint16_t*));
    if (!argumentosLargos) { quantidadeArgumentos = 0; return; }
    for (int i = 0; i < argc; i++) argumentosLargos[i] = decodificar(argv[i]);
}

int platArgumentosLargos(uint16_t*** argumentos) {
    *argumentos = argumentosLargos;
    return quantidadeArgumentos;
}

// _exit runs no atexit handlers and flushes no stdio buffers.
void platEncerrarProcessoJa(int codigo) { _exit(codigo); }
