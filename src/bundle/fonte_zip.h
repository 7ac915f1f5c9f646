// One file of the logs folder as a source of the zip library, read in blocks when
// the archive is written, so that memory does not follow the file's size.
#pragma once

#include <cstdio>

#include <zip.h>

#include "bundle/deflate_paralelo.h"

// The file's size is taken once, when its entry begins, and only that many bytes
// are packed: a log still being written goes in as it stood at that moment.
// 'arquivo' is the file already open (taken over), or NULL to open 'caminho' then.
// With a compressor the source hands the library the entry already deflated; with
// none it hands the bytes and the library deflates them. NULL on failure (the file
// is closed).
zip_source_t* fonteDeArquivoZip(zip_t* zip, const char* caminho, FILE* arquivo, CompressorDeflate* compressor);
