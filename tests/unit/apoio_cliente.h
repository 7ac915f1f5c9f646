// Shared by the unit tests of the client's state: its folder, its scrambled files,
// its registry values and its logs, dated relative to now.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

// Makes the client's installation folder in the test's scratch folder, points
// PROGRAMFILES at it (PROGRAMFILES(X86) unset) and returns its native path.
std::string criarPastaCliente();
// The scrambled form of a text for an id, made by the fixture maker in tests/tools.
std::string embaralharComFerramenta(const std::string& texto, long long id);
// Writes "crypto.txt" (scrambled text and a final line feed) into the client's folder.
void escreverCrypto(const std::string& textoPlano, long long id);
// Puts a TLS id in the process's cache, as if read from the registry.
void usarIdTls(const char* id);
// Writes a registry file with the client's key holding these values and points
// the registry at it.
void escreverRegistro(const std::map<std::string, std::string>& valores);

// The timestamp of the instant segundosAtras before now, as the program reads it
// (standard time): "2024.05.17 08:03:11", or "17/05/2024 08:03:11" for the dump log.
std::string dataLog(int64_t segundosAtras, bool formaDump = false, int64_t agora = 0);
// Lines of (seconds ago, text), oldest first, each ended by fim; the first line
// of the file is a header (never examined by the cuts).
// agora: the instant the ages count from (0: the clock).
std::string textoLogCliente(const std::vector<std::pair<int64_t, std::string>>& linhas, const std::string& fim = "\n",
                            bool formaDump = false, int64_t agora = 0);
