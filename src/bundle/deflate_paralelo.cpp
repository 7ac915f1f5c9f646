#include "platform/plataforma.h"
#include "platform/plat_thread.h"

#include <zlib.h>

#include "bundle/deflate_paralelo.h"
#include "log/memoria.h"

enum { BLOCO_LIVRE, BLOCO_A_DEFLATAR, BLOCO_DEFLATANDO, BLOCO_PRONTO };

// Room for a block that does not compress: deflate's stored blocks cost 5 bytes in
// every 16 KiB or more, and the flush at the end a few more.
static const size_t CAPACIDADE_SAIDA = TAMANHO_BLOCO_DEFLATE + TAMANHO_BLOCO_DEFLATE / 8 + 1024;
// The zip library's own deflate settings: the same stream shape as before.
static const int NIVEL_MEMORIA_DEFLATE = 9;

struct BlocoDeflate {
    unsigned char* entrada;  // the dictionary, then the block's bytes
    size_t dicionario;
    size_t tamanho;
    unsigned char* saida;
    size_t produzidos;
    uint32_t crc;
    int final;    // the stream's last block: deflated to its end
    int falhou;
    int estado;   // changed with the lock held
};

// The blocks form a ring, taken by sequence number: the reader fills them in order,
// the helpers deflate them in the same order, the reader hands them over in order.
struct CompressorDeflate {
    PlatTrava* trava;
    BlocoDeflate* blocos;
    size_t quantidadeBlocos;
    uint64_t enfileirados;  // filled and waiting or deflated
    uint64_t tomados;       // taken by a thread to deflate
    uint64_t entregues;     // handed over whole
    int parar;
    int nivel;
    PlatThread** threads;
    unsigned quantidadeThreads;
    z_stream z;  // the reading thread's own, for the blocks no helper took yet
    // The entry being read.
    FILE* arquivo;
    uint64_t restantes;
    int leituraTerminou;  // its last block is in the ring
    int falhou;
    int emEntrega;        // the block at 'entregues' is being handed over
    size_t posicaoNoBloco;
    unsigned char cauda[TAMANHO_DICIONARIO_DEFLATE];
    size_t tamanhoCauda;
    ResumoDeflate resumo;
};

static int iniciarZ(z_stream* z, int nivel) {
    memset(z, 0, sizeof *z);
    // Raw deflate: the zip entry has no zlib header of its own.
    return deflateInit2(z, nivel, Z_DEFLATED, -MAX_WBITS, NIVEL_MEMORIA_DEFLATE, Z_DEFAULT_STRATEGY) == Z_OK;
}

static void deflatarBloco(z_stream* z, BlocoDeflate* b) {
    b->falhou = 1;
    b->produzidos = 0;
    if (deflateReset(z) != Z_OK) return;
    if (b->dicionario && deflateSetDictionary(z, b->entrada, (uInt)b->dicionario) != Z_OK) return;
    z->next_in = b->entrada + b->dicionario;
    z->avail_in = (uInt)b->tamanho;
    z->next_out = b->saida;
    z->avail_out = (uInt)CAPACIDADE_SAIDA;
    // A block ends on a byte boundary (a sync flush), so that the next one's bits
    // can follow it; only the last one closes the stream.
    int r = deflate(z, b->final ? Z_FINISH : Z_SYNC_FLUSH);
    int inteiro = b->final ? r == Z_STREAM_END : (r == Z_OK && z->avail_in == 0 && z->avail_out > 0);
    if (!inteiro) return;
    b->produzidos = CAPACIDADE_SAIDA - z->avail_out;
    b->crc = (uint32_t)crc32(0L, b->entrada + b->dicionario, (uInt)b->tamanho);
    b->falhou = 0;
}

static void trabalhar(void* contexto) {
    CompressorDeflate* c = (CompressorDeflate*)contexto;
    z_stream z;
    // Without its deflate state a helper simply leaves the work to the others.
    if (!iniciarZ(&z, c->nivel)) return;
    platTravar(c->trava);
    while (!c->parar) {
        if (c->tomados < c->enfileirados) {
            BlocoDeflate* b = &c->blocos[c->tomados++ % c->quantidadeBlocos];
            b->estado = BLOCO_DEFLATANDO;
            platDestravar(c->trava);
            deflatarBloco(&z, b);
            platTravar(c->trava);
            b->estado = BLOCO_PRONTO;
            platAvisarTodos(c->trava);
            continue;
        }
        platEsperarAviso(c->trava);
    }
    platDestravar(c->trava);
    deflateEnd(&z);
}

static void liberarBlocos(CompressorDeflate* c) {
    for (size_t i = 0; i < c->quantidadeBlocos; i++) {
        if (c->blocos[i].entrada) platFree(c->blocos[i].entrada);
        if (c->blocos[i].saida) platFree(c->blocos[i].saida);
    }
    free_s(c->blocos);
}

CompressorDeflate* criarCompressorDeflate(int nivel, unsigned threads) {
    if (threads > LIMITE_THREADS_DEFLATE) threads = LIMITE_THREADS_DEFLATE;
    CompressorDeflate* c = (CompressorDeflate*)logME(sizeof(CompressorDeflate));
    if (!c) return nullptr;
    memset(c, 0, sizeof *c);
    c->nivel = nivel;
    // Two blocks per thread: one being deflated, one read and waiting.
    c->quantidadeBlocos = 2 * ((size_t)threads + 1);
    c->blocos = (BlocoDeflate*)logME(sizeof(BlocoDeflate) * c->quantidadeBlocos);
    if (!c->blocos) {
        free_s(c);
        return nullptr;
    }
    memset(c->blocos, 0, sizeof(BlocoDeflate) * c->quantidadeBlocos);
    int completo = 1;
    for (size_t i = 0; i < c->quantidadeBlocos && completo; i++) {
        c->blocos[i].entrada = (unsigned char*)logME(TAMANHO_DICIONARIO_DEFLATE + TAMANHO_BLOCO_DEFLATE);
        c->blocos[i].saida = (unsigned char*)logME(CAPACIDADE_SAIDA);
        completo = c->blocos[i].entrada && c->blocos[i].saida;
    }
    c->trava = completo ? platCriarTrava() : nullptr;
    if (!c->trava || !iniciarZ(&c->z, nivel)) {
        if (c->trava) platDestruirTrava(c->trava);
        liberarBlocos(c);
        free_s(c);
        return nullptr;
    }
    if (threads) c->threads = (PlatThread**)logME(sizeof(PlatThread*) * threads);
    for (unsigned i = 0; c->threads && i < threads; i++) {
        PlatThread* t = platIniciarThreadAguardavel(trabalhar, c);
        if (t) c->threads[c->quantidadeThreads++] = t;
    }
    return c;
}

void liberarCompressorDeflate(CompressorDeflate* c) {
    if (!c) return;
    platTravar(c->trava);
    c->parar = 1;
    platAvisarTodos(c->trava);
    platDestravar(c->trava);
    for (unsigned i = 0; i < c->quantidadeThreads; i++) platAguardarThread(c->threads[i]);
    if (c->threads) free_s(c->threads);
    deflateEnd(&c->z);
    platDestruirTrava(c->trava);
    liberarBlocos(c);
    free_s(c);
}

unsigned threadsDoCompressor(const CompressorDeflate* c) { return c->quantidadeThreads; }

// The next block of the file, with the 32 KiB read before it as its dictionary.
static void lerBloco(CompressorDeflate* c, BlocoDeflate* b) {
    memcpy(b->entrada, c->cauda, c->tamanhoCauda);
    b->dicionario = c->tamanhoCauda;
    size_t quer = c->restantes < TAMANHO_BLOCO_DEFLATE ? (size_t)c->restantes : TAMANHO_BLOCO_DEFLATE;
    size_t n = quer ? fread(b->entrada + b->dicionario, 1, quer, c->arquivo) : 0;
    c->restantes -= n;
    b->tamanho = n;
    // A file that ends before its size (it shrank, or a read failed) is packed as read.
    b->final = c->restantes == 0 || n < quer;
    unsigned char* fim = b->entrada + b->dicionario + n;
    size_t junto = b->dicionario + n;
    c->tamanhoCauda = junto < TAMANHO_DICIONARIO_DEFLATE ? junto : TAMANHO_DICIONARIO_DEFLATE;
    memcpy(c->cauda, fim - c->tamanhoCauda, c->tamanhoCauda);
}

// Reads blocks into every free place of the ring, up to the entry's end.
static void encher(CompressorDeflate* c) {
    while (!c->leituraTerminou && c->enfileirados - c->entregues < c->quantidadeBlocos) {
        BlocoDeflate* b = &c->blocos[c->enfileirados % c->quantidadeBlocos];
        lerBloco(c, b);
        if (b->final) c->leituraTerminou = 1;
        platTravar(c->trava);
        b->estado = BLOCO_A_DEFLATAR;
        c->enfileirados++;
        platAvisarTodos(c->trava);
        platDestravar(c->trava);
    }
}

void iniciarEntradaDeflate(CompressorDeflate* c, FILE* arquivo, uint64_t limite) {
    c->arquivo = arquivo;
    c->restantes = limite;
    c->leituraTerminou = 0;
    c->falhou = 0;
    c->emEntrega = 0;
    c->posicaoNoBloco = 0;
    c->tamanhoCauda = 0;
    c->resumo = ResumoDeflate{0, 0, (uint32_t)crc32(0L, Z_NULL, 0)};
    encher(c);
}

// Waits for the block at 'entregues' to be deflated, deflating it here when no
// helper has taken it yet.
static BlocoDeflate* esperarBloco(CompressorDeflate* c) {
    BlocoDeflate* b = &c->blocos[c->entregues % c->quantidadeBlocos];
    platTravar(c->trava);
    if (b->estado == BLOCO_A_DEFLATAR && c->tomados == c->entregues) {
        c->tomados++;
        b->estado = BLOCO_DEFLATANDO;
        platDestravar(c->trava);
        deflatarBloco(&c->z, b);
        platTravar(c->trava);
        b->estado = BLOCO_PRONTO;
    }
    while (b->estado != BLOCO_PRONTO) platEsperarAviso(c->trava);
    platDestravar(c->trava);
    return b;
}

int64_t lerEntradaDeflate(CompressorDeflate* c, void* destino, size_t tamanho) {
    if (c->falhou) return -1;
    size_t copiados = 0;
    while (copiados < tamanho && c->entregues < c->enfileirados) {
        BlocoDeflate* b = &c->blocos[c->entregues % c->quantidadeBlocos];
        if (!c->emEntrega) {
            b = esperarBloco(c);
            if (b->falhou) {
                c->falhou = 1;
                return -1;
            }
            c->emEntrega = 1;
            c->posicaoNoBloco = 0;
        }
        size_t n = b->produzidos - c->posicaoNoBloco;
        if (n > tamanho - copiados) n = tamanho - copiados;
        memcpy((unsigned char*)destino + copiados, b->saida + c->posicaoNoBloco, n);
        copiados += n;
        c->posicaoNoBloco += n;
        if (c->posicaoNoBloco < b->produzidos) break;
        c->resumo.crc = (uint32_t)crc32_combine(c->resumo.crc, b->crc, (z_off_t)b->tamanho);
        c->resumo.lidos += b->tamanho;
        c->resumo.comprimidos += b->produzidos;
        c->emEntrega = 0;
        platTravar(c->trava);
        b->estado = BLOCO_LIVRE;
        c->entregues++;
        platDestravar(c->trava);
        encher(c);
    }
    return (int64_t)copiados;
}

void terminarEntradaDeflate(CompressorDeflate* c, ResumoDeflate* resumo) {
    // Blocks of an entry left half read: nobody hands them over, but a helper may
    // still be deflating one of them.
    platTravar(c->trava);
    for (; c->entregues < c->enfileirados; c->entregues++) {
        BlocoDeflate* b = &c->blocos[c->entregues % c->quantidadeBlocos];
        if (b->estado == BLOCO_A_DEFLATAR && c->tomados == c->entregues) c->tomados++;
        while (b->estado == BLOCO_DEFLATANDO) platEsperarAviso(c->trava);
        b->estado = BLOCO_LIVRE;
    }
    platDestravar(c->trava);
    c->emEntrega = 0;
    c->arquivo = nullptr;
    if (resumo) *resumo = c->resumo;
}
