// A support bundle read in place: the zip opened read-only, its entries found by
// name and read in blocks. A zip cut short (an attachment cut in transit, which loses
// the central directory at the end) is read through the local headers still in it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "suporte/datas_pacote.h"

struct zip;

struct InfoEntrada {
    char* nome;             // heap, owned
    uint64_t tamanho;       // the bytes it holds, as the zip says
    uint64_t comprimido;    // the bytes it takes in the zip, as the zip says
    DataCivil modificada;   // local time it was packed; ano 0 when unknown
    int inteira;            // 0: the zip ends inside this entry's bytes
    uint64_t presentes;     // of its compressed bytes, those the file still has
    // Read from the local header in a cut zip.
    int64_t inicioDados;
    int metodo;
    int flags;
    uint32_t crc;
};

struct Pacote {
    struct zip* zip;       // an intact zip
    FILE* arquivo;         // a cut one, read through its local headers
    int truncado;
    int64_t tamanhoArquivo;
    // A cut zip: why the reading of the local headers stopped where it did.
    char fimDosCabecalhos[256];
    InfoEntrada* entradas;
    int64_t quantidade;
};

// Opens the zip read-only; NULL with a plain reason in motivo when it can't, or when
// it is no zip or a cut one of which not even one local header is left.
Pacote* abrirPacote(const char* caminho, char* motivo, size_t capacidade);
void fecharPacote(Pacote* pacote);
// Index of the entry named nome: the one of exactly that name, else the first whose
// last path component it is (so that a bundle packed again inside a folder still
// reads); -1 when there is none.
int64_t procurarEntrada(const Pacote* pacote, const char* nome);

// One entry being read.
struct LeituraEntrada;
// NULL, with the reason in motivo, when the entry can't be opened.
LeituraEntrada* abrirLeituraEntrada(Pacote* pacote, int64_t indice, char* motivo, size_t capacidade);
// A LerBloco over a LeituraEntrada*: what the entry holds, then -1 when it is cut or
// damaged (its reason in erroDaLeitura).
int64_t lerBlocoDeEntrada(void* leitura, char* destino, size_t tamanho);
const char* erroDaLeitura(const LeituraEntrada* leitura);
void fecharLeituraEntrada(LeituraEntrada* leitura);

// The last path component of a name, in either separator form.
const char* nomeBase(const char* caminho);

// The cut zip's side (pacote_truncado.cpp). Fills the entries from the local headers
// of the open file, and fimDosCabecalhos with where they stop. 1 when it found one at
// least, 0 when not one whole header is there, -1 without memory.
int lerCabecalhosLocais(Pacote* pacote);
struct LeituraLocal;
LeituraLocal* abrirLeituraLocal(Pacote* pacote, const InfoEntrada* entrada, char* motivo, size_t capacidade);
int64_t lerBlocoLocal(LeituraLocal* leitura, char* destino, size_t tamanho, char* erro, size_t capacidade);
void fecharLeituraLocal(LeituraLocal* leitura);
