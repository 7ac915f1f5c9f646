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
