// Deflate of one entry at a time in blocks, on several threads. Each block is deflated
// on its own with the 32 KiB before it as its dictionary and ends on a byte boundary,
// so the blocks joined in order are one deflate stream, almost as small as the file
// deflated whole. The file is read in blocks as they are needed: memory does not
// follow its size.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

constexpr size_t TAMANHO_BLOCO_DEFLATE = 256 * 1024;
constexpr size_t TAMANHO_DICIONARIO_DEFLATE = 32 * 1024;
// More threads would not fit the bundle's memory budget (each holds two blocks in
// flight and its own deflate state).
constexpr unsigned LIMITE_THREADS_DEFLATE = 16;

struct CompressorDeflate;

// What one entry came to, once its stream has been read to the end.
struct ResumoDeflate {
    uint64_t lidos;        // bytes of the file
    uint64_t comprimidos;  // bytes of the deflate stream
    uint32_t crc;          // of the bytes read
};

// 'threads' helpers besides the thread that reads the stream (0: it deflates every
// block itself). A helper that cannot start is done without. NULL when there is no
// memory for the blocks (logged).
CompressorDeflate* criarCompressorDeflate(int nivel, unsigned threads);
// Stops and waits for the helpers.
void liberarCompressorDeflate(CompressorDeflate* compressor);
unsigned threadsDoCompressor(const CompressorDeflate* compressor);

// Starts the stream of one entry: 'limite' bytes of the file from its position,
// fewer when it ends first. Reads the first blocks.
void iniciarEntradaDeflate(CompressorDeflate* compressor, FILE* arquivo, uint64_t limite);
// Up to 'tamanho' bytes of the deflate stream, in order; 0 once it has all been
// handed over, -1 when a block could not be deflated.
int64_t lerEntradaDeflate(CompressorDeflate* compressor, void* destino, size_t tamanho);
// Ends the entry, read whole or not: waits for its blocks still being deflated.
// The file stays open, the caller's.
void terminarEntradaDeflate(CompressorDeflate* compressor, ResumoDeflate* resumo);
