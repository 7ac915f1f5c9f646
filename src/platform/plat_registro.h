// Read-only access to the local machine's registry (HKEY_LOCAL_MACHINE). Results are
// Windows' error codes: 0 success, 2 no such key or value, 234 the data do not fit.
#pragma once

#include <cstdint>

typedef void* PlatChaveRegistro;

constexpr long PLAT_REG_SUCESSO = 0;
constexpr long PLAT_REG_NAO_ENCONTRADO = 2;
constexpr long PLAT_REG_MAIS_DADOS = 234;

// Where the layer reports what it could not read of the registry's backing store
// (one message per problem, each once, in UTF-8). Set it before the first open; a
// registry that has nothing to report never calls it.
void platRegDefinirRelator(void (*relatar)(const char* mensagem));

// Opens a key below HKEY_LOCAL_MACHINE for querying values (no registry-view flag).
// The path is UTF-16 with a 0 unit at its end; names compare without regard to case.
// On failure *chave is NULL and the thread's last-error code (platUltimoErro) holds
// the returned code.
long platRegAbrirChave(const uint16_t* caminho, PlatChaveRegistro* chave);

// Reads a value's raw bytes as Windows returns them (a string as UTF-16LE with its
// NUL, a DWORD as four little-endian bytes). *tamanho holds the buffer's size on
// entry and the data's size on return, also when they do not fit (234). tipo may be
// NULL; dados NULL asks for the size only. A NULL or empty name is the default value.
// On failure the thread's last-error code holds the returned code.
long platRegConsultarValor(PlatChaveRegistro chave, const uint16_t* nome, uint32_t* tipo, uint8_t* dados,
                           uint32_t* tamanho);

void platRegFecharChave(PlatChaveRegistro chave);
