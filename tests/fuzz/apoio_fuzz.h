// What every fuzz target shares: a scratch folder in memory, the input written there
// for the readers that only take a path, and the program's logs kept quiet.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Once per process: the logs turned aside (no logs folder, nothing on standard
// output), standard input empty, a fixed time zone, the scratch folder made.
void prepararFuzz();
// The scratch folder of this process (in /dev/shm when there is one), removed at exit.
const std::string& pastaFuzz();
// Writes the bytes to nome inside the scratch folder (replacing it) and returns its path.
std::string escreverNaPasta(const char* nome, const uint8_t* dados, size_t tamanho);
// The bytes as a new NUL-ended heap text released with free_s.
char* textoDaEntrada(const uint8_t* dados, size_t tamanho);
// Stops the run with a message when a reader's own promise does not hold: libFuzzer
// keeps the input that did it.
void violacao(const char* formato, ...) __attribute__((format(printf, 1, 2), noreturn));
// A small HTTP server on loopback that answers every request with 200, the content
// type given and the body last set; returns its port. Once per process.
int iniciarServidorDeRespostas(const char* tipo);
// The body of the next answers (copied).
void definirCorpoDaResposta(const uint8_t* dados, size_t tamanho);
