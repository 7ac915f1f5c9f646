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

// One byte of the plain line from field i, of value n or -n as negativo says: the
// value over the key truncated toward zero is the sign times the unsigned quotient,
// put on without a branch.
static inline char byteDoCampo(int32_t i, uint32_t n, uint32_t negativo) {
    uint32_t q = n / (uint32_t)CHAVE_EMBARALHAMENTO_LOG;
    int32_t soma = i + (int32_t)((q ^ (0u - negativo)) + negativo);
    return (char)(unsigned char)(soma / DIVISOR_EMBARALHAMENTO);
}

// A line the logger wrote: one "/" between fields of a sign and one to nine digits. It
// is read in one pass that checks each byte as it takes it, no table and no second
// pass (measured faster here than taking the fields eight bytes at a time). The bytes
// back, or -1 for a line of any other form, which the general way judges then.
static long desembaralharUsual(const char* linha, size_t tamanho, char* plano) {
    const unsigned char* p = (const unsigned char*)linha;
    const unsigned char* fim = p + tamanho;
    const unsigned char* campo = p;  // where the field being read starts
    int32_t i = 0;
    uint32_t n = 0, negativo = 0;
    for (; p < fim; p++) {
        unsigned c = *p;
        unsigned d = c - '0';
        if (d < 10u) {
            n = n * 10 + d;  // wraps only past nine digits, and such a field is refused
            continue;
        }
        if (c == '/') {
            // An empty field, a tenth digit, or no room: the general way says what it is.
            if ((size_t)(p - campo) - negativo - 1 > 8u || i == (int32_t)TAMANHO_MAXIMO_ENTRADA) return -1;
            plano[i] = byteDoCampo(i, n, negativo);
            i++;
            n = negativo = 0;
            campo = p + 1;
            continue;
        }
        // A sign opens a field; any other byte is no part of a scrambled line.
        if (c != '-' || p != campo) return -1;
        negativo = 1;
    }
    if ((size_t)(p - campo) - negativo - 1 > 8u || i == (int32_t)TAMANHO_MAXIMO_ENTRADA) return -1;
    plano[i] = byteDoCampo(i, n, negativo);
    return (long)i + 1;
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

// The first place of trecho (n bytes) in [inicio, fim). The parts of a line are a few
// bytes apart: a plain loop, which the compiler fits to each trecho, beats a call.
static inline const char* procurar(const char* inicio, const char* fim, const char* trecho, size_t n) {
    for (const char* p = inicio; fim - p >= (ptrdiff_t)n; p++)
        if (*p == trecho[0] && memcmp(p, trecho, n) == 0) return p;
    return nullptr;
}

int analisarEntrada(const char* plano, size_t tamanho, EntradaDados* e) {
    if (tamanho == 0 || plano[tamanho - 1] != '\n') return 0;
    const char* fim = plano + tamanho - 1;
    // The time: "Dec 19 05:35:49", or what the logger writes when it has none.
    const char* colchete = procurar(plano, fim, " [", 2);
    if (!colchete || colchete == plano || colchete - plano > 20) return 0;
    e->hora = plano;
    e->tamanhoHora = (size_t)(colchete - plano);
    const char* nivel = colchete + 2;
    const char* fimNivel = procurar(nivel, fim, "] ", 2);
    if (!fimNivel || fimNivel == nivel) return 0;
    for (const char* p = nivel; p < fimNivel; p++)
        if (!((*p >= 'A' && *p <= 'Z') || *p == '?')) return 0;
    e->nomeNivel = nivel;
    e->tamanhoNivel = (size_t)(fimNivel - nivel);
    e->nivel = nivelPorNome(nivel, e->tamanhoNivel);
    const char* funcao = fimNivel + 2;
    const char* fimFuncao = procurar(funcao, fim, "() - Linha ", 11);
    if (!fimFuncao) return 0;
    e->funcao = funcao;
    e->tamanhoFuncao = (size_t)(fimFuncao - funcao);
    const char* p = fimFuncao + 11;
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
