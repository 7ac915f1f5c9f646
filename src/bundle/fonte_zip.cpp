/*
 * Feeds one file into a zip archive through libzip's source callback. chamada answers each
 * command: the size is taken at the first stat or open, the reads give either the file's raw bytes
 * or the stream of a CompressorDeflate, and the close ends the entry and closes the file. Once the
 * entry has ended, stat reports what was really read instead of the size first seen. Failures are
 * kept in erro until libzip asks for them.
 */
#include "platform/plataforma.h"

#include "bundle/fonte_zip.h"
#include "log/memoria.h"

struct FonteArquivoZip {
    char caminho[1024];
    FILE* arquivo;
    CompressorDeflate* compressor;
    int64_t tamanho;  // -1 until the entry begins
    uint64_t lidos;   // without a compressor
    int terminou;
    ResumoDeflate resumo;
    zip_error_t erro;
};

// Opens the file by its path when the caller handed none, so it can stay closed until its entry's
// turn. Returns 0 with the reason in erro.
static int tomarTamanho(FonteArquivoZip* f) {
    if (f->tamanho >= 0) return 1;
    if (!f->arquivo) f->arquivo = platAbrirArquivoProprio(f->caminho, "rb");
    if (!f->arquivo) {
        zip_error_set(&f->erro, ZIP_ER_OPEN, errno);
        return 0;
    }
    f->tamanho = platTamanhoArquivo(f->arquivo);
    if (f->tamanho < 0) {
        zip_error_set(&f->erro, ZIP_ER_SEEK, errno);
        return 0;
    }
    return 1;
}

static zip_int64_t estatistica(FonteArquivoZip* f, zip_stat_t* st) {
    if (!tomarTamanho(f)) return -1;
    st->valid |= ZIP_STAT_SIZE;
    st->size = (zip_uint64_t)f->tamanho;
    if (f->compressor) {
        // Declares that the bytes handed over are already a deflate stream, not the file's own.
        st->valid |= ZIP_STAT_COMP_METHOD;
        st->comp_method = ZIP_CM_DEFLATE;
    }
    if (f->terminou) {
        // What was really read: the local header is written again with these.
        st->size = f->compressor ? f->resumo.lidos : f->lidos;
        if (f->compressor) {
            st->valid |= ZIP_STAT_CRC | ZIP_STAT_COMP_SIZE;
            st->crc = f->resumo.crc;
            st->comp_size = f->resumo.comprimidos;
        }
    }
    return sizeof(zip_stat_t);
}

static zip_int64_t lerBytes(FonteArquivoZip* f, void* destino, zip_uint64_t tamanho) {
    // With 100 bytes and a 64-byte buffer the reads give 64, then 36, then 0, and that last one
    // marks the end.
    uint64_t resta = (uint64_t)f->tamanho - f->lidos;
    size_t quer = (size_t)(tamanho < resta ? tamanho : resta);
    size_t n = quer ? fread(destino, 1, quer, f->arquivo) : 0;
    f->lidos += n;
    // Short of its size, the file ends here (it shrank, or the read failed).
    if (n < quer) f->tamanho = (int64_t)f->lidos;
    if (n == 0) f->terminou = 1;
    return (zip_int64_t)n;
}

static zip_int64_t chamada(void* dados, void* destino, zip_uint64_t tamanho, zip_source_cmd_t comando) {
    FonteArquivoZip* f = (FonteArquivoZip*)dados;
    switch (comando) {
        case ZIP_SOURCE_SUPPORTS:
            return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT,
                                                  ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, -1);
        case ZIP_SOURCE_STAT:
            if (tamanho < sizeof(zip_stat_t)) {
                zip_error_set(&f->erro, ZIP_ER_INVAL, 0);
                return -1;
            }
            return estatistica(f, (zip_stat_t*)destino);
        case ZIP_SOURCE_OPEN:
            if (!tomarTamanho(f)) return -1;
            f->terminou = 0;
            f->lidos = 0;
            // The entry starts at the file's first byte, wherever the caller's handle stood.
            if (platPosicionarArquivo(f->arquivo, 0) != 0) {
                zip_error_set(&f->erro, ZIP_ER_SEEK, errno);
                return -1;
            }
            if (f->compressor) iniciarEntradaDeflate(f->compressor, f->arquivo, (uint64_t)f->tamanho);
            return 0;
        case ZIP_SOURCE_READ: {
            if (!f->compressor) return lerBytes(f, destino, tamanho);
            int64_t n = lerEntradaDeflate(f->compressor, destino, (size_t)tamanho);
            if (n < 0) zip_error_set(&f->erro, ZIP_ER_ZLIB, 0);
            return n;
        }
        case ZIP_SOURCE_CLOSE:
            if (f->compressor) {
                // Needed even when the entry was left half read: helper threads may still be
                // deflating its blocks, and they must be done before the compressor takes another
                // entry.
                terminarEntradaDeflate(f->compressor, &f->resumo);
                f->terminou = 1;
            }
            // The file is done with: a folder of many files never holds them all open.
            if (f->arquivo) fclose(f->arquivo);
            f->arquivo = nullptr;
            return 0;
        case ZIP_SOURCE_ERROR:
            return zip_error_to_data(&f->erro, destino, tamanho);
        case ZIP_SOURCE_FREE:
            // Still open only when no close came after it was opened, since the close sets it to
            // null.
            if (f->arquivo) fclose(f->arquivo);
            zip_error_fini(&f->erro);
            free_s(f);
            return 0;
        default:
            zip_error_set(&f->erro, ZIP_ER_OPNOTSUPP, 0);
            return -1;
    }
}

// Takes over the open file, if one is given: it is closed here on failure and by the callback
// otherwise. The compressor stays the caller's; it must outlive its use by the source and serve
// one open entry at a time.
zip_source_t* fonteDeArquivoZip(zip_t* zip, const char* caminho, FILE* arquivo, CompressorDeflate* compressor) {
    FonteArquivoZip* f = (FonteArquivoZip*)logME(sizeof(FonteArquivoZip));
    if (!f) {
        if (arquivo) fclose(arquivo);
        return nullptr;
    }
    memset(f, 0, sizeof *f);
    snprintf(f->caminho, sizeof f->caminho, "%s", caminho);
    f->arquivo = arquivo;
    f->compressor = compressor;
    f->tamanho = -1;
    zip_error_init(&f->erro);
    zip_source_t* fonte = zip_source_function(zip, chamada, f);
    if (!fonte) {
        if (arquivo) fclose(arquivo);
        zip_error_fini(&f->erro);
        free_s(f);
    }
    return fonte;
}
