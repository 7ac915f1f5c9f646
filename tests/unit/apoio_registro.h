// Shared by the registry tests: registry export files written into the scratch
// folder, and the data log read back entry by entry.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

extern const char* const CHAVE_64;
extern const char* const CHAVE_32;

// UTF-8 text to UTF-16 units, and to their little-endian bytes (no final NUL).
std::vector<uint16_t> unidades(const std::string& utf8);
std::string utf16le(const std::string& utf8);
// What a wide query returns for a string value: UTF-16LE with its NUL.
std::string textoReg(const std::string& utf8);
// Four little-endian bytes.
std::string dwordReg(uint32_t valor);

// Export file bodies from lines (the header is added): version 5.00 in UTF-16LE with
// its byte-order mark and CR LF, as `reg export` writes it; version 5.00 in UTF-8;
// REGEDIT4 with the lines' bytes as given (Windows-1252).
std::string reg5Utf16(const std::vector<std::string>& linhas);
std::string reg5Utf8(const std::vector<std::string>& linhas, bool comBom, const std::string& fim);
std::string reg4(const std::vector<std::string>& linhas);

// Writes the file into the scratch folder and points the registry at it; returns the
// file's path.
std::string usarRegistro(const std::string& nome, const std::string& conteudo);

// One entry of the data log.
struct EntradaLog {
    std::string nivel, funcao;
    int linha;
    std::string mensagem;
};
std::vector<EntradaLog> entradasLogDados();
