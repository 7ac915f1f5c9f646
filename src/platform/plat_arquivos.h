// Files, folders and the environment. Paths are given in the program's Windows form
// ("logs\\vexdiagnose.log") and converted to the native form here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

// Writes the native form of a Windows-form path; the result is cut at the capacity.
void platCaminhoNativo(const char* caminho, char* saida, size_t capacidade);

// fopen with the C modes ("rb", "a", "wb"); NULL on failure, errno set.
FILE* platAbrirArquivo(const char* caminho, const char* modo);

// One of the program's own files (its logs, the extracts, the files it packs), opened
// as platAbrirArquivo would with "a", "wb" or "rb", but never through a final link: a
// link planted under the name (on Windows a reparse point) is refused with ELOOP, and
// anything else that is not a plain file (a folder, a device, a pipe) with EISDIR or
// ENODEV. NULL on failure, errno set.
FILE* platAbrirArquivoProprio(const char* caminho, const char* modo);

// What a path names, without following a final link.
enum PlatTipoEntrada {
    PLAT_ENTRADA_AUSENTE = 0,
    PLAT_ENTRADA_ARQUIVO,  // a plain file
    PLAT_ENTRADA_PASTA,
    PLAT_ENTRADA_LIGACAO,  // a symbolic link (on Windows any reparse point)
    PLAT_ENTRADA_OUTRA,    // a device, a pipe, a socket
};
PlatTipoEntrada platTipoDeEntrada(const char* caminho);

// The current folder in native form; its length, or 0 (text empty) when the system
// cannot tell or it does not fit.
size_t platPastaAtual(char* saida, size_t capacidade);
// The error number (errno kind) of the write or close that just failed on a stream;
// EIO when the system told none. The Windows run time does not always turn a full
// disk into ENOSPC (a text-mode write says EINVAL and leaves no system code): the
// system's own code is asked there, and then whether the current folder's disk is full.
int platErroDeEscrita();
// The text of an error number of the C run time (errno), in saida.
void platTextoDoErro(int erro, char* saida, size_t capacidade);

// 1 when the path names an existing file or folder (the existence test of mode 0).
int platExiste(const char* caminho);
// 1 when the path names an existing folder.
int platEhPasta(const char* caminho);
// 0 on success, -1 when the folder could not be made (it may already exist).
int platCriarPasta(const char* caminho);
// 0 on success, -1 on failure.
int platRemoverArquivo(const char* caminho);
// 0 on success, -1 on failure; replaces the destination when it exists.
int platRenomearArquivo(const char* origem, const char* destino);

// Calls visitar once per entry of the folder (not "." and ".."), in the order the
// system gives them. Returns 0, or -1 when the folder cannot be read.
typedef void (*PlatVisitanteDePasta)(const char* nome, int ehPasta, void* contexto);
int platListarPasta(const char* pasta, PlatVisitanteDePasta visitar, void* contexto);

// 64-bit size of an open file (its position is left at the start), -1 on failure.
int64_t platTamanhoArquivo(FILE* arquivo);

// Where a whole-file read stopped, so that each caller can say it in its own words.
enum PlatFalhaDeLeitura {
    PLAT_LEITURA_OK = 0,
    PLAT_LEITURA_ABRIR,       // not opened (a folder is refused with EISDIR)
    PLAT_LEITURA_TAMANHO,     // its size could not be told
    PLAT_LEITURA_VAZIO,       // empty, when the caller asked for PLAT_LER_VAZIO_FALHA
    PLAT_LEITURA_GRANDE,      // longer than the caller's limit (EFBIG)
    PLAT_LEITURA_MEMORIA,     // no block for it, its size beyond the address space too (ENOMEM)
    PLAT_LEITURA_INCOMPLETA,  // fewer bytes came than its size said
};
// An empty file is a failure, told before any block is taken.
const int PLAT_LER_VAZIO_FALHA = 1;

struct PlatArquivoLido {
    char* dados;     // the bytes and a NUL after them (platMalloc); NULL on failure
    size_t tamanho;  // without the NUL
    int falha;       // a PlatFalhaDeLeitura
    int erro;        // the error number of the failure (EIO when the system gave none)
};
// The whole file, read in binary in one block of its size. Logs nothing and takes one
// block only (after the open and the size), so that a caller's own messages and a
// test's Nth failed allocation land where they did.
PlatArquivoLido platLerArquivoInteiro(const char* caminho, int64_t maximo, int opcoes);
// 64-bit seek from the start; 0 on success.
int platPosicionarArquivo(FILE* arquivo, int64_t posicao);

// The running program's own file (not what argv[0] says), in the form the file calls
// take. Returns its length; 0 when the system cannot tell or it does not fit, and the
// text is then empty.
size_t platCaminhoDoPrograma(char* saida, size_t capacidade);
// 1 when the path does not depend on the current folder.
int platCaminhoAbsoluto(const char* caminho);

// getenv; NULL when the variable is not set.
const char* platGetenv(const char* nome);

// The system's error number of the calling thread's last failed call.
unsigned long platUltimoErro();
