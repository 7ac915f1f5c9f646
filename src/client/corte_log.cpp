#include "platform/plataforma.h"

#include "client/comparacao_datas.h"
#include "client/conversao_hora.h"
#include "client/corte_log.h"
#include "client/leitura_reversa.h"
#include "log/log.h"
#include "log/memoria.h"

StructCorteLog* corteLogCache = nullptr;

char* extract_content(const char* inicio, const char* fim) {
    if (!inicio || !fim || fim < inicio) return nullptr;
    size_t n = (size_t)(fim - inicio);
    char* copia = (char*)platMalloc(n + 1);
    if (!copia) {
        logData(NIVEL_ERROR, "extract_content", 515, "Falha ao alocar memória");
        return nullptr;
    }
    memcpy(copia, inicio, n);
    copia[n] = '\0';
    return copia;
}

// The timestamp of a kept line: its leading line feed and the next 19 bytes (fewer
// when a line lost its NUL bytes and is shorter now).
static char* dataDaLinha(const char* linha) {
    const char* fim = (const char*)memchr(linha, '\0', 20);
    return extract_content(linha, fim ? fim : linha + 20);
}

void liberarCorteLog(StructCorteLog* corte) {
    if (!corte) return;
    for (int64_t i = 0; i < corte->quantidadeLinhas; i++) free_s(corte->linhas[i]);
    free_s(corte->arquivo);
    free_s(corte);
}

// What both cuts share: the open file, its size, the read block and the record.
struct LeituraDoLog {
    FILE* arquivo;
    int64_t tamanho;
    char* bloco;
    size_t capacidade;
    StructCorteLog* corte;
};

static int abrirLog(const char* caminho, const char* F, int linhaAbrir, int linhaTamanho, LeituraDoLog* l) {
    memset(l, 0, sizeof *l);
    l->arquivo = platAbrirArquivo(caminho, "rb");
    if (!l->arquivo) {
        logData(NIVEL_ERROR, F, linhaAbrir, "Não foi possível abrir o arquivo");
        return 0;
    }
    // The blocks are read straight into our own buffer.
    setvbuf(l->arquivo, nullptr, _IONBF, 0);
    // The machine's zone may have changed since the last cut (a window left open).
    esquecerConversoesDeHora();
    l->tamanho = platTamanhoArquivo(l->arquivo);
    if (l->tamanho < 0) {
        logData(NIVEL_ERROR, F, linhaAbrir + 1, "Erro ao ler o arquivo %s", caminho);
        fclose(l->arquivo);
        return 0;
    }
    l->capacidade = l->tamanho < (int64_t)BLOCO_LEITURA_REVERSA ? (size_t)l->tamanho : BLOCO_LEITURA_REVERSA;
    l->bloco = (char*)logME(l->capacidade ? l->capacidade : 1);
    if (!l->bloco) {
        fclose(l->arquivo);
        return 0;
    }
    l->corte = (StructCorteLog*)logME(sizeof(StructCorteLog));
    if (!l->corte) {
        free_s(l->bloco);
        fclose(l->arquivo);
        return 0;
    }
    l->corte->arquivo = mallocString(caminho);
    l->corte->quantidadeLinhas = 0;
    l->corte->pivo8 = 0;
    l->corte->pivo2 = 0;
    l->corte->pivo30 = 0;
    logData(NIVEL_INFO, F, linhaTamanho, "O valor de length: %lld", (long long)l->tamanho);
    return 1;
}

static void fecharLog(LeituraDoLog* l) {
    free_s(l->bloco);
    fclose(l->arquivo);
}

constexpr int PARAR_FORA_DA_JANELA = 1;
constexpr int PARAR_CHEIO = 2;
constexpr int PARAR_BREAK = 3;

// The record has no slot beyond the last: the walk ends there, older lines unread.
static void avisarCheio(const char* F, int linha) {
    logData(NIVEL_WARNING, F, linha, "limite de %lld linhas do corte atingido; linhas mais antigas ignoradas",
            (long long)MAX_LINHAS_CORTE);
}

struct CorteSimples {
    StructCorteLog* corte;
    ComparadorDeData comparar;
    float janela;
};

static int visitarCorteSimples(char* candidato, void* contexto) {
    CorteSimples* c = (CorteSimples*)contexto;
    if (c->corte->quantidadeLinhas == MAX_LINHAS_CORTE) {
        avisarCheio("cortarLog", 120);
        if (candidato) free_s(candidato);
        return PARAR_CHEIO;
    }
    if (!candidato) {
        free_s(candidato);
        return 0;
    }
    char* data = dataDaLinha(candidato);
    if (!data) {
        free_s(candidato);
        return 0;
    }
    int r = c->comparar(data, c->janela);
    free_s(data);
    if (r == DATA_NA_JANELA) {
        c->corte->linhas[c->corte->quantidadeLinhas++] = candidato;
        return 0;
    }
    free_s(candidato);
    return r == DATA_ANTIGA ? PARAR_FORA_DA_JANELA : 0;
}

StructCorteLog* cortarLog(const char* caminho, ComparadorDeData comparar, float horas) {
    float janela = horas * 3600.0f;
    LeituraDoLog l;
    if (!abrirLog(caminho, "cortarLog", 58, 101, &l)) return nullptr;
    CorteSimples c = {l.corte, comparar, janela};
    int r = percorrerDeTras(l.arquivo, l.tamanho, l.bloco, l.capacidade, visitarCorteSimples, &c);
    fecharLog(&l);
    if (r < 0) {
        logData(NIVEL_ERROR, "cortarLog", 59, "Erro ao ler o arquivo %s", caminho);
        liberarCorteLog(l.corte);
        return nullptr;
    }
    logData(NIVEL_INFO, "cortarLog", 138, "quantidade de linhas %lld", (long long)l.corte->quantidadeLinhas);
    return l.corte;
}

void processarLinha(StructCorteLog* corte, char* linha, float janelaSegundos, int* janelaFechada,
                    int64_t* contagem) {
    if (!linha) return;
    char* data = dataDaLinha(linha);
    if (!data) return;
    int r = compararDataFormatoLog(data, janelaSegundos);
    free_s(data);
    if (r == DATA_NA_JANELA) {
        if (corte->quantidadeLinhas >= MAX_LINHAS_CORTE) return;  // the walk stops before this
        corte->linhas[corte->quantidadeLinhas++] = linha;
        *contagem = corte->quantidadeLinhas;
    } else if (r == DATA_ANTIGA && !*janelaFechada) {
        logData(NIVEL_INFO, "processarLinha", 167, "tentou adicionar ao pivo");
        *janelaFechada = 1;
    }
}

struct CorteEmJanelas {
    StructCorteLog* corte;
    int fechada[3];
};

// The windows are nested: a line that closes a narrower window is tested against the
// wider ones, and a line kept in a window counts in every wider one too. Otherwise the
// line that closes a window would count nowhere and the next window would start
// empty, and a PDV whose last hour failed after days of silence would pass.
static int visitarCorteEmJanelas(char* candidato, void* contexto) {
    CorteEmJanelas* c = (CorteEmJanelas*)contexto;
    StructCorteLog* corte = c->corte;
    static const float janelas[3] = {JANELA_PIVO30_SEGUNDOS, JANELA_PIVO2_SEGUNDOS, JANELA_PIVO8_SEGUNDOS};
    int64_t* contagens[3] = {&corte->pivo30, &corte->pivo2, &corte->pivo8};
    if (corte->quantidadeLinhas == MAX_LINHAS_CORTE) {
        avisarCheio("corteLogLinesValidacoes", 262);
        if (candidato) free_s(candidato);
        return PARAR_CHEIO;
    }
    int64_t antes = corte->quantidadeLinhas;
    for (int j = !c->fechada[0] ? 0 : !c->fechada[1] ? 1 : 2; j < 3; j++) {
        int fechadaAntes = c->fechada[j];
        processarLinha(corte, candidato, janelas[j], &c->fechada[j], contagens[j]);
        if (corte->quantidadeLinhas != antes) {
            for (int k = j + 1; k < 3; k++) *contagens[k] = corte->quantidadeLinhas;
            return 0;
        }
        // Not kept and nothing closed: a line of the future or without a date.
        if (c->fechada[j] == fechadaAntes) break;
    }
    free_s(candidato);
    if (c->fechada[2]) {
        logData(NIVEL_INFO, "corteLogLinesValidacoes", 258, "break");
        return PARAR_BREAK;
    }
    return 0;
}

StructCorteLog* corteLogLinesValidacoes(const char* caminho) {
    const char* F = "corteLogLinesValidacoes";
    LeituraDoLog l;
    if (!abrirLog(caminho, F, 184, 227, &l)) return nullptr;
    CorteEmJanelas c = {l.corte, {0, 0, 0}};
    int r = percorrerDeTras(l.arquivo, l.tamanho, l.bloco, l.capacidade, visitarCorteEmJanelas, &c);
    fecharLog(&l);
    if (r < 0) {
        logData(NIVEL_ERROR, F, 185, "Erro ao ler o arquivo %s", caminho);
        liberarCorteLog(l.corte);
        return nullptr;
    }
    // Nested counts need no filling at the start of the file: a wider window already
    // holds every line of the narrower ones.
    StructCorteLog* corte = l.corte;
    logData(NIVEL_INFO, F, 281, "quantidade de linhas %lld", (long long)corte->quantidadeLinhas);
    logData(NIVEL_INFO, F, 282, "pivo 8 %lld", (long long)corte->pivo8);
    logData(NIVEL_INFO, F, 283, "pivo 2 %lld", (long long)corte->pivo2);
    logData(NIVEL_INFO, F, 284, "pivo 30 %lld", (long long)corte->pivo30);
    return corte;
}

StructCorteLog* getCorteLogLinesValidacoes(const char* caminho) {
    if (corteLogCache && corteLogCache->arquivo && caminho && strcmp(corteLogCache->arquivo, caminho) == 0)
        return corteLogCache;
    StructCorteLog* novo = corteLogLinesValidacoes(caminho);
    if (corteLogCache) liberarCorteLog(corteLogCache);
    corteLogCache = novo;
    return corteLogCache;
}

void esquecerCorteLogCache() {
    if (corteLogCache) liberarCorteLog(corteLogCache);
    corteLogCache = nullptr;
}
