#include "platform/plataforma.h"

#include "client/desembaralhamento.h"
#include "log/log.h"
#include "suporte/entrada_dados.h"

// The bytes a scrambled entry is made of: the logger writes nothing but digits, minus
// signs and "/".
static const struct TabelaDoEmbaralhado {
    bool valido[256];
    TabelaDoEmbaralhado() : valido() {
        for (int c = '0'; c <= '9'; c++) valido[c] = true;
        valido[(unsigned char)'-'] = valido[(unsigned char)'/'] = true;
    }
} tabelaDoEmbaralhado;

// The general way: any line of those bytes, read field by field as the client's
// descrambling reads them.
static long desembaralharEntradaGeral(const char* linha, size_t tamanho, char* plano) {
    // Anything else is not a data-log line, even where the reader of numbers would skip it.
    const unsigned char* bytes = (const unsigned char*)linha;
    bool valida = true;
    for (size_t i = 0; i < tamanho; i++) valida &= tabelaDoEmbaralhado.valido[bytes[i]];
    if (!valida) return -1;
    EstadoCampos estado;
    size_t n = desembaralharCampos(linha, tamanho, CHAVE_EMBARALHAMENTO_LOG, plano, TAMANHO_MAXIMO_ENTRADA, &estado);
    if (estado != CAMPOS_COMPLETOS || n == 0) return -1;
    return (long)n;
}

static const uint64_t BYTES_01 = 0x0101010101010101ULL;
static const uint64_t BYTES_7F = 0x7F7F7F7F7F7F7F7FULL;
static const uint64_t BYTES_80 = 0x8080808080808080ULL;

// Bytes of the text taken a word at a time: a block of 64 and the eight before it.
constexpr size_t BLOCO = 64;

// Eight bytes of the text, the first one lowest, whatever the machine's byte order
// (the compilers make it one load where that is the same thing).
static inline uint64_t oitoBytes(const unsigned char* p) {
    return (uint64_t)p[0] | (uint64_t)p[1] << 8 | (uint64_t)p[2] << 16 | (uint64_t)p[3] << 24 |
           (uint64_t)p[4] << 32 | (uint64_t)p[5] << 40 | (uint64_t)p[6] << 48 | (uint64_t)p[7] << 56;
}

// One bit per "/" among the 64 bytes at p, bit j for byte j.
static inline uint64_t barrasDoBloco(const unsigned char* p) {
    uint64_t barras = 0;
    for (int w = 0; w < 8; w++) {
        uint64_t v = oitoBytes(p + 8 * w) ^ (BYTES_01 * '/');
        // The top bit of each byte that is zero, exactly (no carry leaves a byte).
        uint64_t zero = ~(((v & BYTES_7F) + BYTES_7F) | v) & BYTES_80;
        barras |= (((zero >> 7) * 0x0102040810204080ULL) >> 56) << (8 * w);
    }
    return barras;
}

// The position of the lowest bit set (x not 0).
static inline unsigned bitMaisBaixo(uint64_t x) {
    static const unsigned char posicao[64] = {
        0,  1,  48, 2,  57, 49, 28, 3,  61, 58, 50, 42, 38, 29, 17, 4,  62, 55, 59, 36, 53, 51,
        43, 22, 45, 39, 33, 30, 24, 18, 12, 5,  63, 47, 56, 27, 60, 41, 37, 16, 54, 35, 52, 21,
        44, 32, 23, 11, 46, 26, 40, 15, 34, 20, 31, 10, 25, 14, 19, 9,  13, 8,  7,  6};
    return posicao[((x & (0 - x)) * 0x03F79D71B4CB0A89ULL) >> 58];
}

// The top L bytes of a word.
static const uint64_t TOPO[9] = {0,
                                 0xFF00000000000000ULL,
                                 0xFFFF000000000000ULL,
                                 0xFFFFFF0000000000ULL,
                                 0xFFFFFFFF00000000ULL,
                                 0xFFFFFFFFFF000000ULL,
                                 0xFFFFFFFFFFFF0000ULL,
                                 0xFFFFFFFFFFFFFF00ULL,
                                 0xFFFFFFFFFFFFFFFFULL};

struct CamposUsuais {
    size_t inicio;  // where the field being read starts, in the line
    size_t i;       // bytes written
    uint64_t ruim;  // not 0 once a field is of another form
};

// The fields that end at the "/" marked in barras, for the block at offset c of the
// line, whose bytes are at d (the eight before it readable too). Each field is taken
// from the word that ends at its "/": a sign and up to eight digits, every byte
// checked in the same steps that make the number.
static inline void camposDoBloco(const unsigned char* d, size_t c, uint64_t barras, CamposUsuais* e, char* plano) {
    size_t inicio = e->inicio, i = e->i;
    uint64_t ruim = e->ruim;
    while (barras) {
        unsigned j = bitMaisBaixo(barras);
        barras &= barras - 1;
        size_t tamanho = c + j - inicio;
        inicio = c + j + 1;
        uint64_t x = oitoBytes(d + j - 8);
        ruim |= (uint64_t)(tamanho - 1 > 7);  // empty, or longer than a word
        unsigned n = tamanho < 8 ? (unsigned)tamanho : 8;
        unsigned negativo = ((x >> (8 * ((8 - n) & 7))) & 0xFF) == '-';
        // A sign alone is the number 0, as the general reader has it.
        unsigned digitos = n - negativo;
        uint64_t topo = TOPO[digitos <= 8 ? digitos : 0];
        // Digits become 0 to 9; the top bit of each byte that is not 0 to 9.
        uint64_t t = x ^ (BYTES_01 * '0');
        ruim |= (((t & BYTES_7F) + BYTES_01 * 0x76) | t) & BYTES_80 & topo;
        // The digits at the top under leading zeros, summed in pairs, then fours and eights.
        uint64_t v = t & topo;
        v = v * 10 + (v >> 8);
        v = (((v & 0x000000FF000000FFULL) * (100 + (1000000ULL << 32))) +
             (((v >> 16) & 0x000000FF000000FFULL) * (1 + (10000ULL << 32)))) >> 32;
        // The sign without a branch: the logger's lines mix both at random.
        int32_t numero = (int32_t)(((uint32_t)v ^ (0u - negativo)) + negativo);
        plano[i] = (char)(unsigned char)(((int32_t)i + numero / CHAVE_EMBARALHAMENTO_LOG) / DIVISOR_EMBARALHAMENTO);
        i++;
    }
    e->inicio = inicio;
    e->i = i;
    e->ruim = ruim;
}

// A line the logger wrote: one "/" between fields of a sign and a few digits. The
// bytes back, or -1 for a line of any other form (the general way judges it then).
static long desembaralharUsual(const char* linha, size_t tamanho, char* plano) {
    const unsigned char* bytes = (const unsigned char*)linha;
    CamposUsuais e = {0, 0, 0};
    for (size_t c = 0;; c += BLOCO) {
        if (e.i + BLOCO > TAMANHO_MAXIMO_ENTRADA) return -1;
        size_t resta = tamanho - c;
        if (c > 0 && resta >= BLOCO) {
            camposDoBloco(bytes + c, c, barrasDoBloco(bytes + c), &e, plano);
            continue;
        }
        // The first block and the last from a copy with room for whole words, the line
        // ended by a "/" of its own.
        unsigned char copia[8 + BLOCO + 8] = {};
        if (c > 0) memcpy(copia, bytes + c - 8, 8);
        memcpy(copia + 8, bytes + c, resta < BLOCO ? resta : BLOCO);
        if (resta < BLOCO) copia[8 + resta] = '/';
        camposDoBloco(copia + 8, c, barrasDoBloco(copia + 8), &e, plano);
        if (resta < BLOCO) break;
    }
    if (e.ruim || e.inicio != tamanho + 1) return -1;
    return (long)e.i;
}

long desembaralharEntrada(const char* linha, size_t tamanho, char* plano) {
    long n = desembaralharUsual(linha, tamanho, plano);
    return n > 0 ? n : desembaralharEntradaGeral(linha, tamanho, plano);
}

int nivelPorNome(const char* texto, size_t tamanho) {
    if (tamanho == 1 && texto[0] >= '0' && texto[0] <= '4') return texto[0] - '0';
    for (int nivel = 0; nivel < 5; nivel++) {
        const char* nome = nomesNiveis[nivel];
        if (strlen(nome) != tamanho) continue;
        size_t i = 0;
        while (i < tamanho && (texto[i] == nome[i] || texto[i] == nome[i] - 'A' + 'a')) i++;
        if (i == tamanho) return nivel;
    }
    return -1;
}

static const char* procurar(const char* inicio, const char* fim, const char* trecho) {
    size_t n = strlen(trecho);
    for (const char* p = inicio; p + n <= fim; p++) {
        p = (const char*)memchr(p, trecho[0], (size_t)(fim - p));
        if (!p || p + n > fim) return nullptr;
        if (memcmp(p, trecho, n) == 0) return p;
    }
    return nullptr;
}

int analisarEntrada(const char* plano, size_t tamanho, EntradaDados* e) {
    if (tamanho == 0 || plano[tamanho - 1] != '\n') return 0;
    const char* fim = plano + tamanho - 1;
    // The time: "Dec 19 05:35:49", or what the logger writes when it has none.
    const char* colchete = procurar(plano, fim, " [");
    if (!colchete || colchete == plano || colchete - plano > 20) return 0;
    e->hora = plano;
    e->tamanhoHora = (size_t)(colchete - plano);
    const char* nivel = colchete + 2;
    const char* fimNivel = procurar(nivel, fim, "] ");
    if (!fimNivel || fimNivel == nivel) return 0;
    for (const char* p = nivel; p < fimNivel; p++)
        if (!((*p >= 'A' && *p <= 'Z') || *p == '?')) return 0;
    e->nomeNivel = nivel;
    e->tamanhoNivel = (size_t)(fimNivel - nivel);
    e->nivel = nivelPorNome(nivel, e->tamanhoNivel);
    const char* funcao = fimNivel + 2;
    const char* fimFuncao = procurar(funcao, fim, "() - Linha ");
    if (!fimFuncao) return 0;
    e->funcao = funcao;
    e->tamanhoFuncao = (size_t)(fimFuncao - funcao);
    const char* p = fimFuncao + strlen("() - Linha ");
    int negativo = 0;
    if (p < fim && *p == '-') negativo = *p++ == '-';
    if (p >= fim || *p < '0' || *p > '9') return 0;
    long long numero = 0;
    for (; p < fim && *p >= '0' && *p <= '9'; p++)
        if (numero < 100000000000LL) numero = numero * 10 + (*p - '0');
    if (numero > 2147483647LL) return 0;
    e->linha = (int)(negativo ? -numero : numero);
    if (fim - p < 3 || memcmp(p, " # ", 3) != 0) return 0;
    e->mensagem = p + 3;
    e->tamanhoMensagem = (size_t)(fim - e->mensagem);
    return 1;
}
