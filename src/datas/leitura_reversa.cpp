#include "platform/plataforma.h"

#include "platform/plat_texto.h"

#include "datas/leitura_reversa.h"
#include "log/log.h"

// The last line feed in [inicio, fim), or NULL.
static const char* ultimaQuebra(const char* inicio, const char* fim) {
    return platUltimoByte(inicio, '\n', (size_t)(fim - inicio));
}

// A crash or a file made in advance leaves long runs of NULs: they are skipped
// eight bytes at a time.
static size_t semNulos(const char* dados, size_t n) {
    if (!memchr(dados, '\0', n)) return n;
    size_t contagem = 0, i = 0;
    for (; i + 8 <= n; i += 8) {
        uint64_t palavra;
        memcpy(&palavra, dados + i, 8);
        if (palavra == 0) continue;
        for (int j = 0; j < 8; j++) contagem += dados[i + j] != '\0';
    }
    for (; i < n; i++) contagem += dados[i] != '\0';
    return contagem;
}

static char* copiarSemNulos(char* destino, const char* dados, size_t n) {
    if (!memchr(dados, '\0', n)) {
        memcpy(destino, dados, n);
        return destino + n;
    }
    size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        uint64_t palavra;
        memcpy(&palavra, dados + i, 8);
        if (palavra == 0) continue;
        for (int j = 0; j < 8; j++)
            if (dados[i + j]) *destino++ = dados[i + j];
    }
    for (; i < n; i++)
        if (dados[i]) *destino++ = dados[i];
    return destino;
}

// The part of the line at hand that lies in blocks already read, NUL bytes left
// out, kept at the end of its buffer so that earlier bytes go in front.
struct RestoDaLinha {
    char* dados;
    size_t capacidade;
    size_t inicio;  // the bytes are dados[inicio, capacidade)
    int falhou;     // could not be held: the line's copy fails
};

static size_t tamanhoResto(const RestoDaLinha& r) { return r.capacidade - r.inicio; }

static void esvaziar(RestoDaLinha& r) {
    r.inicio = r.capacidade;
    r.falhou = 0;
}

static void porNaFrente(RestoDaLinha& r, const char* dados, size_t n) {
    if (r.falhou || n == 0) return;
    size_t novos = semNulos(dados, n);
    if (novos == 0) return;
    if (novos > r.inicio) {
        size_t usado = tamanhoResto(r);
        if (novos > SIZE_MAX / 2 - usado) {
            r.falhou = 1;
            return;
        }
        size_t capacidade = r.capacidade * 2 > usado + novos ? r.capacidade * 2 : usado + novos + 4096;
        char* maior = (char*)platMalloc(capacidade);
        if (!maior) {
            r.falhou = 1;
            return;
        }
        if (usado) memcpy(maior + capacidade - usado, r.dados + r.inicio, usado);
        if (r.dados) platFree(r.dados);
        r.dados = maior;
        r.capacidade = capacidade;
        r.inicio = capacidade - usado;
    }
    r.inicio -= novos;
    copiarSemNulos(r.dados + r.inicio, dados, n);
}

size_t tamanhoDoPedaco(const PedacoDeLinha* linha) {
    return (linha->comNulos ? semNulos(linha->noBloco, linha->nBloco) : linha->nBloco) + linha->nResto;
}

char* copiarPedaco(const PedacoDeLinha* linha, char* destino) {
    if (linha->comNulos) {
        destino = copiarSemNulos(destino, linha->noBloco, linha->nBloco);
    } else {
        memcpy(destino, linha->noBloco, linha->nBloco);
        destino += linha->nBloco;
    }
    if (linha->nResto) memcpy(destino, linha->resto, linha->nResto);
    return destino + linha->nResto;
}

size_t inicioDoPedaco(const PedacoDeLinha* linha, char* destino, size_t maximo) {
    if (!linha->comNulos && linha->nBloco >= maximo) {
        memcpy(destino, linha->noBloco, maximo);
        return maximo;
    }
    size_t n = 0;
    for (size_t i = 0; i < linha->nBloco && n < maximo; i++)
        if (linha->noBloco[i]) destino[n++] = linha->noBloco[i];
    for (size_t i = 0; i < linha->nResto && n < maximo; i++) destino[n++] = linha->resto[i];
    return n;
}

int percorrerPedacosDeTras(FILE* arquivo, int64_t tamanho, char* bloco, size_t capacidade, VisitanteDePedaco visitar,
                           void* contexto) {
    RestoDaLinha resto = {nullptr, 0, 0, 0};
    int64_t fimLinha = tamanho;  // the end of the line at hand
    int64_t fimBloco = tamanho;
    int saida = 0;
    // Line feeds met so far, less a final one (it ends the last line and begins
    // none): the number, from the end, of the line after the one at hand.
    int64_t quebras = 0;
    while (fimBloco > 0 && saida == 0) {
        int64_t n = fimBloco < (int64_t)capacidade ? fimBloco : (int64_t)capacidade;
        int64_t inicioBloco = fimBloco - n;
        if (platPosicionarArquivo(arquivo, inicioBloco) != 0 || fread(bloco, 1, (size_t)n, arquivo) != (size_t)n) {
            saida = -1;
            break;
        }
        if (fimBloco == tamanho && bloco[n - 1] == '\n') quebras = -1;
        // A block without NULs (nearly all) spares every line of it the test.
        int blocoComNulos = memchr(bloco, '\0', (size_t)n) != nullptr;
        // fimBusca: where the line at hand ends within this block.
        const char* fimBusca = bloco + (fimLinha - inicioBloco < n ? fimLinha - inicioBloco : n);
        while (saida == 0) {
            const char* quebra = ultimaQuebra(bloco, fimBusca);
            if (!quebra) break;
            int64_t p = inicioBloco + (quebra - bloco);
            if (p == 0) break;  // position 0 is never examined
            quebras++;
            if (fimLinha - p > 21) {
                PedacoDeLinha linha;
                linha.noBloco = quebra + 1;
                linha.nBloco = (size_t)(fimBusca - quebra - 1);
                linha.comNulos = blocoComNulos && memchr(linha.noBloco, '\0', linha.nBloco) != nullptr;
                linha.resto = resto.dados ? resto.dados + resto.inicio : nullptr;
                linha.nResto = tamanhoResto(resto);
                linha.falhou = resto.falhou;
                linha.linhaDoFim = quebras;
                saida = visitar(&linha, contexto);
            }
            esvaziar(resto);
            fimLinha = p;
            fimBusca = quebra;
        }
        // The start of the file's first line is never examined: no need to keep it.
        if (saida == 0 && inicioBloco > 0) porNaFrente(resto, bloco, (size_t)(fimBusca - bloco));
        fimBloco = inicioBloco;
    }
    if (resto.dados) platFree(resto.dados);
    return saida;
}

struct CopiaParaVisitante {
    VisitanteDeLinha visitar;
    void* contexto;
};

// The heap copy of an examined line: its line feed, the line, the terminator.
static int visitarComCopia(const PedacoDeLinha* linha, void* contexto) {
    CopiaParaVisitante* c = (CopiaParaVisitante*)contexto;
    char* copia = nullptr;
    if (!linha->falhou) {
        size_t n = tamanhoDoPedaco(linha);
        if (n <= SIZE_MAX - 2) copia = (char*)platMalloc(n + 2);
        if (copia) {
            copia[0] = '\n';
            *copiarPedaco(linha, copia + 1) = '\0';
        }
    }
    if (!copia) logData(NIVEL_ERROR, "extract_content", 515, "Falha ao alocar memória");
    return c->visitar(copia, c->contexto);
}

int percorrerDeTras(FILE* arquivo, int64_t tamanho, char* bloco, size_t capacidade, VisitanteDeLinha visitar,
                    void* contexto) {
    CopiaParaVisitante c = {visitar, contexto};
    return percorrerPedacosDeTras(arquivo, tamanho, bloco, capacidade, visitarComCopia, &c);
}
