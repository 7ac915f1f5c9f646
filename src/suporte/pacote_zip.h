// A support bundle read in place: the zip opened read-only, its entries found by
// name and read in blocks.
#pragma once

#include <cstddef>
#include <cstdint>

struct zip;

// Opens the zip read-only; NULL with a plain reason in motivo when it can't.
struct zip* abrirZip(const char* caminho, char* motivo, size_t capacidade);
// Index of the entry named nome (compared on its last path component, so that a
// bundle packed again inside a folder still reads), or -1.
int64_t procurarEntrada(struct zip* arquivo, const char* nome);
// A LerBloco over a zip_file_t*.
int64_t lerBlocoDeEntrada(void* entrada, char* destino, size_t tamanho);
// The last path component of a name, in either separator form.
const char* nomeBase(const char* caminho);
