#include "platform/plataforma.h"

#include "log/memoria.h"
#include "suporte/leitor_linhas.h"

static const size_t TAMANHO_BLOCO = 1024 * 1024;

int64_t lerBlocoDeArquivo(void* arquivo, char* destino, size_t tamanho) {
    FILE* f = (FILE*)arquivo;
    size_t n = fread(destino, 1, tamanho, f);
    if (n == 0 && ferror(f)) return -1;
    return (int64_t)n;
}

int iniciarLeitorLinhas(LeitorLinhas* leitor, LerBloco ler, void* origem) {
    memset(leitor, 0, sizeof *leitor);
    leitor->ler = ler;
    leitor->origem = origem;
    leitor->buffer = (char*)logME(TAMANHO_BLOCO);
    if (!leitor->buffer) return 0;
    leitor->capacidade = TAMANHO_BLOCO;
    return 1;
}

void seguirCom(LeitorLinhas* leitor, LerBloco ler, void* origem) {
    leitor->lerSeguinte = ler;
    leitor->origemSeguinte = origem;
}

// The first source is over (ended, or failed: n < 0): its last bytes are closed as a
// line, or dropped when it failed, and the second one is read from here on.
static void passarASeguinte(LeitorLinhas* leitor, int64_t n) {
    int maisUma = 0;
    if (n < 0) {
        leitor->erroNaPrimeira = 1;
        leitor->fim = leitor->inicio;
        leitor->pulando = 0;
    } else if (leitor->fim > leitor->inicio || leitor->pulando) {
        // Room is always there: the read that gave nothing had room for at least a byte.
        maisUma = !leitor->pulando;
        leitor->buffer[leitor->fim++] = '\n';
    }
    leitor->linhasDaPrimeira = leitor->numero + maisUma;
    leitor->ler = leitor->lerSeguinte;
    leitor->origem = leitor->origemSeguinte;
    leitor->lerSeguinte = nullptr;
    leitor->naSeguinte = 1;
}

void encerrarLeitorLinhas(LeitorLinhas* leitor) {
    if (leitor->buffer) platFree(leitor->buffer);
    leitor->buffer = nullptr;
}

static void entregar(LeitorLinhas* leitor, size_t fimDaLinha, const char** linha, size_t* tamanho) {
    size_t n = fimDaLinha - leitor->inicio;
    *linha = leitor->buffer + leitor->inicio;
    // A log written in text mode on Windows ends its lines in CR LF.
    if (n > 0 && (*linha)[n - 1] == '\r') n--;
    *tamanho = n;
    leitor->numero++;
}

// Reads the next block behind what is still unread; 0 when nothing more can come.
static int encher(LeitorLinhas* leitor) {
    if (leitor->terminou) return 0;
    if (leitor->inicio > 0) {
        memmove(leitor->buffer, leitor->buffer + leitor->inicio, leitor->fim - leitor->inicio);
        leitor->fim -= leitor->inicio;
        leitor->inicio = 0;
    }
    if (leitor->fim == leitor->capacidade) {
        size_t nova = leitor->capacidade * 2;
        if (nova > TAMANHO_MAXIMO_LINHA) nova = TAMANHO_MAXIMO_LINHA;
        char* maior = nova > leitor->capacidade ? (char*)platRealloc(leitor->buffer, nova) : nullptr;
        if (!maior) return -1;  // the line is too long to hold: it is given cut
        leitor->buffer = maior;
        leitor->capacidade = nova;
    }
    int64_t n = leitor->ler(leitor->origem, leitor->buffer + leitor->fim, leitor->capacidade - leitor->fim);
    if (n <= 0 && leitor->lerSeguinte) {
        passarASeguinte(leitor, n);
        return 1;
    }
    if (n < 0) {
        leitor->erro = 1;
        leitor->terminou = 1;
        return 0;
    }
    if (n == 0) {
        leitor->terminou = 1;
        return 0;
    }
    leitor->fim += (size_t)n;
    return 1;
}

int proximaLinha(LeitorLinhas* leitor, const char** linha, size_t* tamanho) {
    if (!leitor->buffer) return 0;
    size_t procurado = leitor->inicio;
    for (;;) {
        const char* nl = (const char*)memchr(leitor->buffer + procurado, '\n', leitor->fim - procurado);
        if (nl) {
            size_t k = (size_t)(nl - leitor->buffer);
            if (leitor->pulando) {
                leitor->inicio = k + 1;
                procurado = leitor->inicio;
                leitor->pulando = 0;
                continue;
            }
            entregar(leitor, k, linha, tamanho);
            leitor->inicio = k + 1;
            return 1;
        }
        if (leitor->pulando) leitor->inicio = leitor->fim;
        size_t jaVisto = leitor->fim - leitor->inicio;
        int lido = encher(leitor);
        if (lido < 0) {
            // Full and unable to grow: what is held is the line, cut.
            entregar(leitor, leitor->fim, linha, tamanho);
            leitor->inicio = leitor->fim;
            leitor->linhasCortadas++;
            leitor->pulando = 1;
            return 1;
        }
        if (lido == 0) {
            // After a failed read the bytes held are a line cut where the source broke
            // off (a zip cut short), not a line of the log.
            if (leitor->inicio < leitor->fim && !leitor->pulando && !leitor->erro) {
                entregar(leitor, leitor->fim, linha, tamanho);
                leitor->inicio = leitor->fim;
                return 1;
            }
            return 0;
        }
        // (A failed first source drops what was held of its cut line.)
        procurado = leitor->fim - leitor->inicio >= jaVisto ? leitor->inicio + jaVisto : leitor->inicio;
    }
}
