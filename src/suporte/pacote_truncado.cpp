// A zip cut short, read without its central directory: each entry's local header
// (name, sizes, time, method) and its bytes follow one another from the start of the
// file, so whatever lies before the cut can still be listed and read.
#include "platform/plataforma.h"

#include <zlib.h>

#include "log/memoria.h"
#include "suporte/pacote_zip.h"

// Each signature is the value le32 gives for the first four bytes of its record: 50 4B 03 04 in
// the file reads as 0x04034b50.
static const uint32_t ASSINATURA_LOCAL = 0x04034b50;
static const uint32_t ASSINATURA_CENTRAL = 0x02014b50;
static const uint32_t ASSINATURA_FIM = 0x06054b50;
static const uint32_t ASSINATURA_FIM64 = 0x06064b50;
static const uint32_t ASSINATURA_DESCRITOR = 0x08074b50;
static const int FLAG_CIFRADA = 1;
static const int FLAG_DESCRITOR = 8;  // sizes and CRC after the data
static const int METODO_GUARDADO = 0;
static const int METODO_DEFLATE = 8;
// Sets the size of the buffers compressed data is read into, and of the scratch output in
// fimDoDeflate.
static const size_t TAMANHO_BLOCO = 64 * 1024;

// Zip fields are little-endian and may sit at odd offsets, so they are put together byte by byte,
// whatever the byte order or alignment rules of the machine.
static uint32_t le16(const unsigned char* p) { return (uint32_t)p[0] | ((uint32_t)p[1] << 8); }
static uint32_t le32(const unsigned char* p) { return le16(p) | (le16(p + 2) << 16); }
static uint64_t le64(const unsigned char* p) { return (uint64_t)le32(p) | ((uint64_t)le32(p + 4) << 32); }

// A short read counts as failure, so after a 1 the whole of destino is filled.
static int lerEm(FILE* arquivo, int64_t posicao, void* destino, size_t tamanho) {
    return platPosicionarArquivo(arquivo, posicao) == 0 && fread(destino, 1, tamanho, arquivo) == tamanho;
}

// Unpacks the DOS date and time: 7 bits of year from 1980, 4 of month, 5 of day, then 5 of hour, 6
// of minute and 5 of seconds halved. Date 0x5A21 with time 0x6C5D gives 2025-01-01 13:34:58.
static DataCivil dataDos(uint32_t data, uint32_t hora) {
    DataCivil d = {(int)(data >> 9) + 1980, (int)((data >> 5) & 15), (int)(data & 31),
                   (int)(hora >> 11), (int)((hora >> 5) & 63), (int)(hora & 31) * 2};
    // An impossible date, such as month 0, becomes all zeros, which the entry's readers take as
    // unknown.
    if (!dataCivilValida(&d)) d = DataCivil{};
    return d;
}

// The sizes of a zip64 entry: its extra field of id 1 holds the 64-bit ones that the
// header marks with 0xFFFFFFFF, the uncompressed size first.
static void tamanhos64(const unsigned char* extra, size_t tamanho, InfoEntrada* e) {
    // The extra field is a run of records, each with a 2-byte id, a 2-byte length and that many
    // bytes. The walk needs four bytes left to read a record's head.
    for (size_t i = 0; i + 4 <= tamanho;) {
        uint32_t id = le16(extra + i), n = le16(extra + i + 2);
        // A record that claims more than the field holds ends the walk, and the sizes stay as the
        // header gave them.
        if (i + 4 + n > tamanho) return;
        if (id == 1) {
            const unsigned char* p = extra + i + 4;
            size_t resto = n;
            // Only a marked size takes up room in the record, so p moves on only when this one was
            // read: the compressed size is at offset 8 if both are marked, at 0 if it is alone.
            if (e->tamanho == 0xFFFFFFFFu && resto >= 8) e->tamanho = le64(p), p += 8, resto -= 8;
            if (e->comprimido == 0xFFFFFFFFu && resto >= 8) e->comprimido = le64(p);
            return;
        }
        i += 4 + n;
    }
}

// Where a deflated entry of unknown size ends: the end of its stream. 0 when the
// file ends first (the entry is cut), -1 when the stream is damaged.
static int fimDoDeflate(Pacote* pacote, InfoEntrada* e) {
    z_stream z = {};
    // Negative window bits tell zlib to expect raw deflate, the form zip stores, with no zlib
    // header or checksum around it.
    if (inflateInit2(&z, -MAX_WBITS) != Z_OK) return -1;
    unsigned char* entrada = (unsigned char*)logME(TAMANHO_BLOCO);
    unsigned char* saida = (unsigned char*)logME(TAMANHO_BLOCO);
    int resultado = -1;
    if (entrada && saida && platPosicionarArquivo(pacote->arquivo, e->inicioDados) == 0) {
        int r = Z_OK;
        uint64_t lidos = 0;
        while (r != Z_STREAM_END) {
            // New input is read only once the last block is used up; refilling earlier would
            // overwrite bytes inflate has not seen.
            if (z.avail_in == 0) {
                size_t n = fread(entrada, 1, TAMANHO_BLOCO, pacote->arquivo);
                if (n == 0) {
                    resultado = 0;
                    break;
                }
                lidos += n;
                z.next_in = entrada;
                z.avail_in = (uInt)n;
            }
            // The output is thrown away and its buffer reused on each turn: only the position
            // where the stream ends and the count of bytes matter here.
            z.next_out = saida;
            z.avail_out = (uInt)TAMANHO_BLOCO;
            r = inflate(&z, Z_NO_FLUSH);
            if (r != Z_OK && r != Z_STREAM_END) break;
        }
        if (r == Z_STREAM_END) {
            // The last block usually runs past the stream, so what inflate left unused is taken
            // off: 65536 bytes read with 60000 left over make a compressed size of 5536.
            e->comprimido = lidos - z.avail_in;
            e->tamanho = z.total_out;
            resultado = 1;
        }
    }
    if (entrada) platFree(entrada);
    if (saida) platFree(saida);
    inflateEnd(&z);
    return resultado;
}

// Appends a copy of the entry, growing the array from 0 to 8, then 16, 32 and so on. On success
// the name belongs to the package; on failure it is still the caller's, who frees it through
// semMemoria.
static int acrescentar(Pacote* pacote, const InfoEntrada* e, int64_t* capacidade) {
    if (pacote->quantidade == *capacidade) {
        int64_t nova = *capacidade ? *capacidade * 2 : 8;
        InfoEntrada* maior = (InfoEntrada*)platRealloc(pacote->entradas, sizeof(InfoEntrada) * (size_t)nova);
        if (!maior) return 0;
        // The pointer and the capacity change only after the allocation worked, so a failure
        // leaves the package with the entries it had for fecharPacote to release.
        pacote->entradas = maior;
        *capacidade = nova;
    }
    pacote->entradas[pacote->quantidade++] = *e;
    return 1;
}

static int semMemoria(InfoEntrada* e) {
    free_s(e->nome);
    return -1;
}

// Ends lerCabecalhosLocais itself, not just a block: it records why the listing stopped and
// returns 1 if some entry was kept, 0 if none. Anything not yet handed to the package must be
// freed before it.
#define PARAR(...)                                                                              \
    do {                                                                                        \
        snprintf(pacote->fimDosCabecalhos, sizeof pacote->fimDosCabecalhos, __VA_ARGS__);       \
        return (int)(pacote->quantidade > 0);                                                   \
    } while (0)

int lerCabecalhosLocais(Pacote* pacote) {
    FILE* f = pacote->arquivo;
    // The capacity starts at 0, so the package must arrive with no entries and a null array, and
    // with tamanhoArquivo already set.
    int64_t fim = pacote->tamanhoArquivo, posicao = 0, capacidade = 0;
    for (;;) {
        unsigned char cabecalho[30];
        // A cut exactly between two entries ends here: there is no room for another signature, yet
        // the entries before it are whole.
        if (posicao + 4 > fim) PARAR("o arquivo termina depois da entrada %lld", (long long)pacote->quantidade);
        if (!lerEm(f, posicao, cabecalho, 4)) PARAR("erro de leitura em %lld", (long long)posicao);
        uint32_t assinatura = le32(cabecalho);
        // Any of these records means the local entries are over.
        if (assinatura == ASSINATURA_CENTRAL || assinatura == ASSINATURA_FIM || assinatura == ASSINATURA_FIM64)
            PARAR("o diretório central começa em %lld e está cortado", (long long)posicao);
        if (assinatura != ASSINATURA_LOCAL)
            PARAR("bytes que não são de zip em %lld, depois da entrada %lld", (long long)posicao,
                  (long long)pacote->quantidade);
        // The fixed part of a local header takes 30 bytes; the name and the extra field follow it
        // with the lengths read below.
        if (posicao + 30 > fim || !lerEm(f, posicao, cabecalho, 30))
            PARAR("o cabeçalho local da entrada %lld está cortado", (long long)pacote->quantidade + 1);
        InfoEntrada e = {};
        e.flags = (int)le16(cabecalho + 6);
        e.metodo = (int)le16(cabecalho + 8);
        // The header holds the time at offset 10, before the date at 12, the reverse of the order
        // dataDos takes them in.
        e.modificada = dataDos(le16(cabecalho + 12), le16(cabecalho + 10));
        e.crc = le32(cabecalho + 14);
        e.comprimido = le32(cabecalho + 18);
        e.tamanho = le32(cabecalho + 22);
        size_t tamanhoNome = le16(cabecalho + 26), tamanhoExtra = le16(cabecalho + 28);
        // The data starts after the two variable parts: a header at 0 with an 8-byte name and no
        // extra field puts it at 38.
        e.inicioDados = posicao + 30 + (int64_t)tamanhoNome + (int64_t)tamanhoExtra;
        if (e.inicioDados > fim)
            PARAR("o cabeçalho local da entrada %lld está cortado", (long long)pacote->quantidade + 1);
        // One block holds the name and the extra field together, with one byte more so that the
        // name can be terminated even when there is no extra field.
        unsigned char* variavel = (unsigned char*)logME(tamanhoNome + tamanhoExtra + 1);
        if (!variavel) return -1;
        if (!lerEm(f, posicao + 30, variavel, tamanhoNome + tamanhoExtra)) {
            free_s(variavel);
            PARAR("erro de leitura em %lld", (long long)posicao);
        }
        // This must come before the terminator is written, since that byte falls on the first one
        // of the extra field.
        tamanhos64(variavel + tamanhoNome, tamanhoExtra, &e);
        variavel[tamanhoNome] = '\0';
        e.nome = (char*)variavel;  // the extra field after the name is no longer needed
        int64_t depois;
        // With this flag the header need not hold the sizes, so the data is inflated once just to
        // find its end, and with it the place of the next header.
        if ((e.flags & FLAG_DESCRITOR) && e.metodo == METODO_DEFLATE) {
            int fechou = fimDoDeflate(pacote, &e);
            // The entry is still listed, with the rest of the file as its bytes, but the walk
            // can't go on: without the end of the stream the next header has no known position.
            if (fechou < 0) {
                e.inteira = 0;
                e.presentes = (uint64_t)(fim - e.inicioDados);
                if (!acrescentar(pacote, &e, &capacidade)) return semMemoria(&e);
                PARAR("os dados da entrada %s estão danificados", e.nome);
            }
            depois = e.inicioDados + (int64_t)e.comprimido;
            e.inteira = fechou;
            // The descriptor after the data: its signature is optional.
            unsigned char descritor[16];
            // The shortest descriptor has 12 bytes, the CRC and two 32-bit sizes; the signature in
            // front makes it 16. Its first four bytes tell which form it is.
            if (fechou && depois + 12 <= fim && lerEm(f, depois, descritor, 4)) {
                int comAssinatura = le32(descritor) == ASSINATURA_DESCRITOR;
                int tamanhoDescritor = comAssinatura ? 16 : 12;
                if (depois + tamanhoDescritor <= fim && lerEm(f, depois, descritor, (size_t)tamanhoDescritor)) {
                    e.crc = le32(descritor + (comAssinatura ? 4 : 0));
                    depois += tamanhoDescritor;
                } else {
                    // The stream closed but its CRC is cut off, so the entry can't be checked and
                    // counts as incomplete.
                    e.inteira = 0;
                }
            } else if (fechou) {
                e.inteira = 0;
            }
        } else if (e.flags & FLAG_DESCRITOR) {
            // Stored with its size after it: where it ends can't be told.
            e.presentes = (uint64_t)(fim - e.inicioDados);
            // Zero sizes keep the message of terminar from naming a total. The entry keeps inteira
            // at 0 from its initialisation, and all that follows in the file is taken as its
            // bytes.
            e.comprimido = e.tamanho = 0;
            if (!acrescentar(pacote, &e, &capacidade)) return semMemoria(&e);
            PARAR("a entrada %s não diz o próprio tamanho", e.nome);
        } else {
            depois = e.inicioDados + (int64_t)e.comprimido;
            e.inteira = depois <= fim;
        }
        // For a cut entry this is what lies between its start and the end of the file: data
        // starting at 500 in a file of 1200 bytes leaves 700, even if the header says 1000.
        e.presentes = e.inteira ? e.comprimido : (uint64_t)(fim - e.inicioDados);
        if (!acrescentar(pacote, &e, &capacidade)) return semMemoria(&e);
        // The entry was added first, so its readable part can still be opened; its name stays
        // valid here because the package now owns it.
        if (!e.inteira) PARAR("o arquivo termina dentro da entrada %s", e.nome);
        posicao = depois;
    }
}

// State of one entry being read. The file and the entry are borrowed from the package, which must
// stay open meanwhile; the zlib state and the block belong to the reading.
struct LeituraLocal {
    FILE* arquivo;
    const InfoEntrada* entrada;
    uint64_t restantes;  // compressed bytes not yet read from the file
    // Counts uncompressed bytes handed to the caller, against restantes, which counts compressed
    // ones.
    uint64_t entregues;
    uint32_t crc;
    z_stream z;
    // Set only once inflateInit2 succeeded; it chooses between inflating and plain copying, and
    // tells the closing whether there is a zlib state to end.
    int comZ;
    int posicionada;
    // The deflate stream has ended but its CRC is still to be checked.
    int fimDoFluxo;
    // The outcome has been given, good or bad.
    int terminou;
    unsigned char* bloco;
};

LeituraLocal* abrirLeituraLocal(Pacote* pacote, const InfoEntrada* e, char* motivo, size_t capacidade) {
    if (e->flags & FLAG_CIFRADA) {
        snprintf(motivo, capacidade, "a entrada está cifrada");
        return nullptr;
    }
    if (e->metodo != METODO_GUARDADO && e->metodo != METODO_DEFLATE) {
        snprintf(motivo, capacidade, "método de compressão %d não suportado", e->metodo);
        return nullptr;
    }
    LeituraLocal* l = (LeituraLocal*)logME(sizeof(LeituraLocal));
    if (!l) {
        snprintf(motivo, capacidade, "sem memória");
        return nullptr;
    }
    // The zeros let fecharLeituraLocal work on a half-built reading, and leave zlib with its
    // default allocators.
    memset(l, 0, sizeof *l);
    l->arquivo = pacote->arquivo;
    l->entrada = e;
    // Reading is bounded by the bytes actually there, not by the size the header promises.
    l->restantes = e->presentes;
    l->crc = (uint32_t)crc32(0L, Z_NULL, 0);
    l->bloco = (unsigned char*)logME(TAMANHO_BLOCO);
    if (l->bloco && e->metodo == METODO_DEFLATE) l->comZ = inflateInit2(&l->z, -MAX_WBITS) == Z_OK;
    if (!l->bloco || (e->metodo == METODO_DEFLATE && !l->comZ)) {
        snprintf(motivo, capacidade, "sem memória");
        fecharLeituraLocal(l);
        return nullptr;
    }
    return l;
}

// The end of the entry's bytes: whole and with the right CRC, or why not.
static int64_t terminar(LeituraLocal* l, int completa, char* erro, size_t capacidade) {
    // Set before any check, so the outcome is reported once: a -1 is followed by 0 on later calls,
    // and the caller must act on the first.
    l->terminou = 1;
    const InfoEntrada* e = l->entrada;
    // The cut is reported before the CRC is looked at, since the CRC of a partial entry would
    // differ anyway and hide the real cause.
    if (!completa || !e->inteira) {
        // An entry that gives its sizes after its data has none to tell when cut.
        char de[32] = "";
        if (e->comprimido) snprintf(de, sizeof de, " de %llu", (unsigned long long)e->comprimido);
        snprintf(erro, capacidade, "o zip termina dentro desta entrada: %llu%s bytes comprimidos presentes, %llu bytes lidos",
                 (unsigned long long)e->presentes, de, (unsigned long long)l->entregues);
        return -1;
    }
    if (l->crc != e->crc) {
        snprintf(erro, capacidade, "CRC errado");
        return -1;
    }
    return 0;
}

// Up to tamanho compressed bytes of the entry from the file; 0 when there are no more.
static size_t lerComprimidos(LeituraLocal* l, unsigned char* destino, size_t tamanho) {
    // The seek waits for the first read, so opening a reading does not move the file's position.
    if (!l->posicionada) {
        if (platPosicionarArquivo(l->arquivo, l->entrada->inicioDados) != 0) return 0;
        l->posicionada = 1;
    }
    // The position is kept between calls: nothing else reads this file meanwhile.
    size_t n = tamanho < l->restantes ? tamanho : (size_t)l->restantes;
    size_t lidos = n ? fread(destino, 1, n, l->arquivo) : 0;
    // Reduced by what was really read, which may be less than was asked for.
    l->restantes -= lidos;
    return lidos;
}

// The CRC of a zip entry covers its uncompressed bytes, so each block is added here just before it
// goes to the caller, in order and once.
static int64_t entregar(LeituraLocal* l, const char* dados, size_t n) {
    l->crc = (uint32_t)crc32(l->crc, (const Bytef*)dados, (uInt)n);
    l->entregues += n;
    return (int64_t)n;
}

// Returns the number of bytes delivered, which may be fewer than asked for, 0 at a verified end
// and -1 with a reason in erro.
int64_t lerBlocoLocal(LeituraLocal* l, char* destino, size_t tamanho, char* erro, size_t capacidade) {
    if (l->terminou) return 0;
    // Keeps the request within zlib's 32-bit counters.
    if (tamanho > 0x40000000u) tamanho = 0x40000000u;
    if (!l->comZ) {
        // Stored: the bytes are the entry, as far as the file still has them.
        size_t lidos = lerComprimidos(l, (unsigned char*)destino, tamanho);
        if (lidos == 0) return terminar(l, l->entregues == l->entrada->tamanho, erro, capacidade);
        return entregar(l, destino, lidos);
    }
    if (l->fimDoFluxo) return terminar(l, 1, erro, capacidade);
    // The output is set once for the whole call: turns of the loop that yield nothing leave it
    // untouched and only feed in more input.
    l->z.next_out = (Bytef*)destino;
    l->z.avail_out = (uInt)tamanho;
    for (;;) {
        if (l->z.avail_in == 0) {
            size_t lidos = lerComprimidos(l, l->bloco, TAMANHO_BLOCO);
            if (lidos == 0) return terminar(l, 0, erro, capacidade);
            l->z.next_in = l->bloco;
            l->z.avail_in = (uInt)lidos;
        }
        int r = inflate(&l->z, Z_NO_FLUSH);
        size_t produzidos = tamanho - l->z.avail_out;
        if (r == Z_STREAM_END) {
            // The check of the whole entry comes with the next call.
            l->fimDoFluxo = 1;
            // Returning 0 for an empty last step would look like a good end without the CRC check,
            // so the check is made at once.
            return produzidos ? entregar(l, destino, produzidos) : terminar(l, 1, erro, capacidade);
        }
        // Z_BUF_ERROR with no input left only means inflate could not advance; the next turn reads
        // more. Other codes mean the stream can't be followed.
        if (r != Z_OK && !(r == Z_BUF_ERROR && l->z.avail_in == 0)) {
            snprintf(erro, capacidade, "os dados comprimidos estão danificados (%s)", l->z.msg ? l->z.msg : "zlib");
            l->terminou = 1;
            return -1;
        }
        // Whatever came out is delivered at once; with nothing produced the loop goes on, because
        // 0 would tell the caller that the entry is over.
        if (produzidos > 0) return entregar(l, destino, produzidos);
    }
}

// Accepts null and a reading whose opening failed halfway. The file is left open, as it belongs to
// the package.
void fecharLeituraLocal(LeituraLocal* l) {
    if (!l) return;
    if (l->comZ) inflateEnd(&l->z);
    if (l->bloco) platFree(l->bloco);
    free_s(l);
}
