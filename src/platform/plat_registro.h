// Read-only access to the local machine's registry (HKEY_LOCAL_MACHINE). Results are
// Windows' error codes: 0 success, 2 no such key or value, 234 the data do not fit.
#pragma once

#include <cstdint>

typedef void* PlatChaveRegistro;

constexpr long PLAT_REG_SUCESSO = 0;
constexpr long PLAT_REG_NAO_ENCONTRADO = 2;
constexpr long PLAT_REG_MAIS_DADOS = 234;

// Opens a key below HKEY_LOCAL_MACHINE for querying values (no registry-view flag).
// The path is UTF-16 with a 0 unit at its end. On failure *chave is NULL and the
// thread's last-error code (platUltimoErro) is left as the system leaves it.
long platRegAbrirChave(const uint16_t* caminho, PlatChaveRegistro* chave);

// Reads a value's raw bytes as Windows returns them (a string as UTF-16LE with its
// NUL, a DWORD as four little-endian bytes). *tamanho holds the buffer's size on
// entry and the data's size on return. tipo may be NULL.
long platRegConsultarValor(PlatChaveRegistro chave, const uint16_t* nome, uint32_t* tipo, uint8_t* dados,
                           uint32_t* tamanho);

void platRegFecharChave(PlatChaveRegistro chave);
