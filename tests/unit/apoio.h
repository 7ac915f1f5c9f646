// Shared by the unit tests: a scratch folder per test, file reading, the data log
// read back in plain text, and heap or file-open failures on demand.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

std::string lerArquivo(const std::string& caminho);
void escreverArquivo(const std::string& caminho, const std::string& conteudo);
// Lines of a text file, without their line feeds.
std::vector<std::string> linhasDe(const std::string& caminho);
// The data log's entries in plain text, each with its own final line feed.
std::vector<std::string> linhasLogDados();
// How many plain data-log entries contain the text.
int contarNoLogDados(const std::string& trecho);
// The scratch folder of the running test (the current directory).
std::string pastaDoTeste();

// From now on allocations fail while the predicate says so; the counter is the
// number of allocations made since falharAlocacoes was called (0 for the first).
void falharAlocacoes(bool (*falhar)(size_t numero, size_t tamanho));
// Opens of a native path containing the text fail from now on.
void falharAbertura(const char* trecho);
// Back to the system's functions.
void restaurarChamadas();

// Releases the process-wide caches of the checks (the TLS id, the decoded
// configuration and its record, the rate checks' log cut, the remembered local time
// conversions) and the settings read, so
// that their next use reads again; a test may call it between its cases. Every test
// ends with it, and with the file logs turned back on, the result stores cleared (and
// the last result handed over forgotten), no results' reporter, the entry's state
// forgotten (silent mode off, no program path) and the environment as it was when the
// test began.
void esquecerCaches();
