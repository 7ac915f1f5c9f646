// What the six rate checks count in the validation cut, counted while the cut walks
// the log so that no line has to be kept: per window (from the narrowest) the sends
// and those that went out whole, and per server the attempts and the successes.
#pragma once

#include <cstddef>
#include <cstdint>

struct PedacoDeLinha;

// The counts' slots: the three windows from the narrowest, then the lines dated ahead
// of this PDV's clock alone (counted in the three windows too), so that a rate check
// can tell what they decide.
constexpr int CONTAGEM_ADIANTADAS = 3;

// A text looked for in every kept line: found by its rarest byte, then compared.
struct TrechoProcurado {
    const char* texto;
    size_t tamanho;
    size_t ancora;  // the index of the byte searched for first
    uint64_t inicio;  // the first eight bytes (fewer, NUL-padded, for a shorter text)
};

struct ContagemDoServidor {
    const char* servidor;  // within the counts' own block
    int comSucesso;        // "s_connect: connected " and the server fit the check's buffer of 1024 bytes
    int tentativas[4], conectadas[4];
    TrechoProcurado nome, conectado;
    int primeiroDaAncora;  // the first server whose name has the same anchor byte; -1 beyond 32
};

struct ContagensDasTaxas {
    int envios[4], inteiros[4];
    int quantidade;
    ContagemDoServidor* servidores;
    int64_t semMemoria;  // kept lines that could not be read whole, counted nowhere
    // A line that cannot be read where it lies (NULs, or split across read blocks)
    // is copied here first.
    char* copia;
    size_t capacidadeCopia;
};

// Counts for these servers (repeated names counted once); NULL without memory.
ContagensDasTaxas* novasContagens(const char* const* servidores, int quantidade);
void liberarContagens(ContagensDasTaxas* contagens);
// The counts of that server; NULL when it was not counted.
const ContagemDoServidor* acharServidor(const ContagensDasTaxas* contagens, const char* servidor);
// Counts a kept line in window janela (0 the narrowest) and in every wider one, and
// in the slot of the lines dated ahead when adiantada.
void contarLinha(ContagensDasTaxas* contagens, const PedacoDeLinha* linha, int janela, int adiantada = 0);

// Whether texto holds the text, as strstr tells (exposed for its tests).
void prepararTrecho(TrechoProcurado* trecho, const char* texto);
int contemTrecho(const TrechoProcurado* trecho, const char* texto, size_t tamanho);

// The fixed texts of the counts that a line of n bytes holds, as strstr tells each:
// the processor's sixteen-byte compares where it has them, else byte by byte (both
// exposed for their tests).
enum { TEM_TENTATIVA = 1, TEM_SOCKET = 2, TEM_TLS = 4, TEM_SEM_SOBRA = 8 };
int marcasDaLinha(const char* texto, size_t tamanho);
int marcasDaLinhaPorBytes(const char* texto, size_t tamanho);
