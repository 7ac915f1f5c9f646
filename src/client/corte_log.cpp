#include "platform/plataforma.h"

#include "client/configuracao_cliente.h"
#include "client/corte_log.h"
#include "datas/comparacao_datas.h"
#include "datas/conversao_hora.h"
#include "datas/leitura_reversa.h"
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

void liberarCorteLog(StructCorteLog* corte) {
    if (!corte) return;
    for (char* bloco = corte->blocos; bloco;) {
        char* anterior;
        memcpy(&anterior, bloco, sizeof anterior);
        platFree(bloco);
        bloco = anterior;
    }
    liberarContagens(corte->contagens);
    free_s(corte->arquivo);
    free_s(corte);
}

// A line that could not be held: the first is told as it always was (the failed
// copy, then the release of the copy that is not there), the others are only counted
// and told once at the end, so that a machine short of memory does not fill the
// data log with two lines for each.
static void semCopia(int64_t* semMemoria) {
    if ((*semMemoria)++ > 0) return;
    logData(NIVEL_ERROR, "extract_content", 515, "Falha ao alocar memória");
    free_s(nullptr);
}

static void avisarSemMemoria(const char* F, int linha, int64_t semMemoria, const char* consequencia) {
    if (semMemoria == 0) return;
    logData(NIVEL_WARNING, F, linha, "linhas do log deixadas de fora por falta de memória: %lld; %s",
            (long long)semMemoria, consequencia);
}

// The kept line's copy in the record's blocks: its line feed, the line, the terminator.
static char* guardarNoRegistro(StructCorteLog* corte, const PedacoDeLinha* linha, int64_t* semMemoria) {
    size_t n = tamanhoDoPedaco(linha) + 2;
    if (n > corte->tamanhoLivre) {
        size_t tamanho = n > TAMANHO_BLOCO_LINHAS - sizeof(char*) ? n + sizeof(char*) : TAMANHO_BLOCO_LINHAS;
        char* bloco = n < SIZE_MAX - sizeof(char*) ? (char*)platMalloc(tamanho) : nullptr;
        if (!bloco) {
            semCopia(semMemoria);
            return nullptr;
        }
        memcpy(bloco, &corte->blocos, sizeof(char*));
        corte->blocos = bloco;
        // The lines go where the large pages begin, when the rest still holds this one.
        char* grandes = platPaginasGrandes(bloco, tamanho);
        if (grandes < bloco + sizeof(char*) || (size_t)(bloco + tamanho - grandes) < n) grandes = bloco + sizeof(char*);
        corte->livre = grandes;
        corte->tamanhoLivre = (size_t)(bloco + tamanho - grandes);
    }
    char* copia = corte->livre;
    copia[0] = '\n';
    *copiarPedaco(linha, copia + 1) = '\0';
    corte->livre += n;
    corte->tamanhoLivre -= n;
    return copia;
}

// The timestamp of an examined line, as its copy would begin: its leading line feed
// and the next 19 bytes (fewer when the line is shorter without its NULs).
static void dataDoPedaco(const PedacoDeLinha* linha, char* data) {
    data[0] = '\n';
    data[1 + inicioDoPedaco(linha, data + 1, 19)] = '\0';
}

// The calendar time of an examined line's timestamp: in place when the line has the
// hour of the one before, else from the copy of its start.
static int instanteDoPedaco(LoteDeDatas* lote, const PedacoDeLinha* linha, time_t* t) {
    if (!linha->comNulos && linha->nBloco >= 19 && instanteNaMesmaHora(lote, linha->noBloco, t)) return 0;
    char data[21];
    dataDoPedaco(linha, data);
    return instanteDoLote(lote, data, t);
}

// One cut's comparisons: the two log forms in a batch (one clock read), any other
// comparison as it is.
struct Comparacao {
    ComparadorDeData comparar;
    int emLote;
    LoteDeDatas lote;
};

static void iniciarComparacao(Comparacao* c, ComparadorDeData comparar) {
    c->comparar = comparar;
    c->emLote = comparar == compararDataFormatoLog || comparar == compararDataFormatoDump;
    if (c->emLote) iniciarLoteDeDatas(&c->lote, comparar == compararDataFormatoDump);
}

// The lines of one walk whose timestamp did not convert: the comparisons tell the
// first AVISOS_DATA_INVALIDA, this the count and where they lie, in one line.
struct SemData {
    int64_t quantidade;
    int64_t maisNova, maisAntiga;  // line numbers counted from the end of the file
};

static void anotarSemData(SemData* s, const PedacoDeLinha* linha) {
    if (s->quantidade++ == 0) s->maisNova = linha->linhaDoFim;
    s->maisAntiga = linha->linhaDoFim;
}

static void avisarSemData(const char* F, int linha, const SemData* s) {
    if (s->quantidade == 0) return;
    logData(NIVEL_WARNING, F, linha,
            "linhas com data que não converte: %lld (avisadas as %lld primeiras); da linha %lld à linha %lld, "
            "contadas do fim do arquivo",
            (long long)s->quantidade,
            (long long)(s->quantidade < AVISOS_DATA_INVALIDA ? s->quantidade : AVISOS_DATA_INVALIDA),
            (long long)s->maisNova, (long long)s->maisAntiga);
}

static int compararPedaco(Comparacao* c, const PedacoDeLinha* linha, float janela) {
    time_t t;
    if (c->emLote) return instanteDoPedaco(&c->lote, linha, &t) != 0 ? DATA_INVALIDA : posicaoNoLote(&c->lote, t, janela);
    char data[21];
    dataDoPedaco(linha, data);
    return c->comparar(data, janela);
}

// What both cuts share: the open file, its size, the read block and the record.
struct LeituraDoLog {
    FILE* arquivo;
    int64_t tamanho;
    char* bloco;
    size_t capacidade;
    StructCorteLog* corte;
};

static int abrirLog(const char* caminho, const char* F, int linhaAbrir, int linhaTamanho, LeituraDoLog* l,
                    int comRegistro) {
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
    platPaginasGrandes(l->bloco, l->capacidade);
    if (!comRegistro) {
        logData(NIVEL_INFO, F, linhaTamanho, "O valor de length: %lld", (long long)l->tamanho);
        return 1;
    }
    l->corte = (StructCorteLog*)logME(sizeof(StructCorteLog));
    if (!l->corte) {
        free_s(l->bloco);
        fclose(l->arquivo);
        return 0;
    }
    platPaginasGrandes(l->corte, sizeof(StructCorteLog));
    l->corte->quantidadeLinhas = 0;
    l->corte->pivo8 = 0;
    l->corte->pivo2 = 0;
    l->corte->pivo30 = 0;
    l->corte->adiantadas = 0;
    l->corte->segundosAdiante = 0;
    l->corte->blocos = nullptr;
    l->corte->livre = nullptr;
    l->corte->tamanhoLivre = 0;
    l->corte->contagens = nullptr;
    l->corte->arquivo = mallocString(caminho);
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

// The record has no slot beyond the last: the cut that keeps its lines ends there,
// older lines unread. The extract and the validation cut keep none and follow the
// window whatever its size.
static void avisarCheio(const char* F, int linha) {
    logData(NIVEL_WARNING, F, linha, "limite de %lld linhas do corte atingido; linhas mais antigas ignoradas",
            (long long)MAX_LINHAS_CORTE);
}

struct CorteSimples {
    StructCorteLog* corte;  // NULL: the lines go to guardar
    void (*guardar)(const PedacoDeLinha* linha, void* contexto);
    void* contexto;
    int64_t guardadas;
    Comparacao comparacao;
    float janela;
    int64_t semMemoria;
    SemData semData;
};

static int visitarCorteSimples(const PedacoDeLinha* linha, void* contexto) {
    CorteSimples* c = (CorteSimples*)contexto;
    if (c->corte && c->guardadas == MAX_LINHAS_CORTE) {
        avisarCheio("cortarLog", 120);
        return PARAR_CHEIO;
    }
    if (linha->falhou) {
        semCopia(&c->semMemoria);
        return 0;
    }
    int r = compararPedaco(&c->comparacao, linha, c->janela);
    if (r == DATA_NA_JANELA) {
        if (!c->corte) {
            c->guardar(linha, c->contexto);
            c->guardadas++;
        } else if (char* copia = guardarNoRegistro(c->corte, linha, &c->semMemoria)) {
            c->corte->linhas[c->corte->quantidadeLinhas++] = copia;
            c->guardadas++;
        }
        return 0;
    }
    if (r == DATA_INVALIDA) anotarSemData(&c->semData, linha);
    return r == DATA_ANTIGA ? PARAR_FORA_DA_JANELA : 0;
}

StructCorteLog* cortarLog(const char* caminho, ComparadorDeData comparar, float horas) {
    LeituraDoLog l;
    if (!abrirLog(caminho, "cortarLog", 58, 101, &l, 1)) return nullptr;
    CorteSimples c = {l.corte, nullptr, nullptr, 0, {}, horas * 3600.0f, 0, {0, 0, 0}};
    iniciarComparacao(&c.comparacao, comparar);
    int r = percorrerPedacosDeTras(l.arquivo, l.tamanho, l.bloco, l.capacidade, visitarCorteSimples, &c);
    fecharLog(&l);
    if (r < 0) {
        logData(NIVEL_ERROR, "cortarLog", 59, "Erro ao ler o arquivo %s", caminho);
        liberarCorteLog(l.corte);
        return nullptr;
    }
    avisarSemMemoria("cortarLog", 137, c.semMemoria, "o corte tem só as demais");
    avisarSemData("cortarLog", 139, &c.semData);
    logData(NIVEL_INFO, "cortarLog", 138, "quantidade de linhas %lld", (long long)l.corte->quantidadeLinhas);
    return l.corte;
}

int64_t cortarLogPorLinha(const char* caminho, ComparadorDeData comparar, float horas,
                          void (*guardar)(const PedacoDeLinha* linha, void* contexto), void* contexto) {
    LeituraDoLog l;
    if (!abrirLog(caminho, "cortarLog", 58, 101, &l, 0)) return -1;
    CorteSimples c = {nullptr, guardar, contexto, 0, {}, horas * 3600.0f, 0, {0, 0, 0}};
    iniciarComparacao(&c.comparacao, comparar);
    int r = percorrerPedacosDeTras(l.arquivo, l.tamanho, l.bloco, l.capacidade, visitarCorteSimples, &c);
    fecharLog(&l);
    if (r < 0) {
        logData(NIVEL_ERROR, "cortarLog", 59, "Erro ao ler o arquivo %s", caminho);
        return -1;
    }
    avisarSemMemoria("cortarLog", 137, c.semMemoria, "o extrato tem só as demais");
    avisarSemData("cortarLog", 139, &c.semData);
    logData(NIVEL_INFO, "cortarLog", 138, "quantidade de linhas %lld", (long long)c.guardadas);
    return c.guardadas;
}

struct CorteEmJanelas {
    StructCorteLog* corte;
    LoteDeDatas lote;
    int contada[3];            // a line older than the window was met (told once)
    int emAdiantadas;          // the line before was dated ahead too
    time_t maisNovaAdiantada;  // the newest line of that run
    int64_t semMemoria;
    SemData semData;
};

// Each line counts in every window that holds its age (now minus its time), whatever
// the lines before it: a clock set wrong for a while and then right leaves the dates
// out of order, and a line's window must not hang on them. A line dated ahead of this
// clock is the newest of all (the clock went back) and counts in all three.
// The walk stops at the first line older than the longest window, as it always did,
// so a plain log is not read whole. Lines dated ahead are never older than now, so a
// PDV whose clock is behind its whole log would be read to its start: among them the
// walk stops at a line older than the longest window measured from the newest line
// of its run of lines dated ahead, so that such a PDV counts its log's own 80 hours,
// as if its clock were right. The run, not the newest line ever met, so that one line
// dated far ahead among right ones (a clock set a year ahead for a minute) stops
// nothing: the lines dated right behind it are still cut by this clock.
static int visitarCorteEmJanelas(const PedacoDeLinha* linha, void* contexto) {
    CorteEmJanelas* c = (CorteEmJanelas*)contexto;
    StructCorteLog* corte = c->corte;
    static const int64_t janelas[3] = {(int64_t)JANELA_PIVO30_SEGUNDOS, (int64_t)JANELA_PIVO2_SEGUNDOS,
                                       (int64_t)JANELA_PIVO8_SEGUNDOS};
    int64_t* contagens[3] = {&corte->pivo30, &corte->pivo2, &corte->pivo8};
    if (linha->falhou) {
        semCopia(&c->semMemoria);
        return 0;
    }
    time_t t;
    if (instanteDoPedaco(&c->lote, linha, &t) != 0) {
        anotarSemData(&c->semData, linha);
        return 0;
    }
    // Both from the calendar, far from the ends of time_t.
    int64_t idade = (int64_t)c->lote.agora - (int64_t)t;
    int j = 0;
    if (idade < 0) {
        if (!c->emAdiantadas || t > c->maisNovaAdiantada) c->maisNovaAdiantada = t;
        c->emAdiantadas = 1;
        if ((int64_t)c->maisNovaAdiantada - (int64_t)t > janelas[2]) {
            logData(NIVEL_INFO, "corteLogLinesValidacoes", 258, "break");
            return PARAR_BREAK;
        }
        corte->adiantadas++;
        if (-idade > corte->segundosAdiante) corte->segundosAdiante = -idade;
    } else {
        c->emAdiantadas = 0;
        // Whole seconds against whole-second windows.
        if (idade > janelas[0]) {
            j = idade <= janelas[1] ? 1 : idade <= janelas[2] ? 2 : 3;
            // A line older than a window is older than the narrower ones too: told once
            // for each, from the narrowest.
            if (!c->contada[j - 1]) {
                for (int k = 0; k < j; k++) {
                    if (c->contada[k]) continue;
                    logData(NIVEL_INFO, "processarLinha", 167, "tentou adicionar ao pivo");
                    c->contada[k] = 1;
                }
            }
            if (j == 3) {
                logData(NIVEL_INFO, "corteLogLinesValidacoes", 258, "break");
                return PARAR_BREAK;
            }
        }
    }
    if (corte->contagens) contarLinha(corte->contagens, linha, j, idade < 0);
    corte->quantidadeLinhas++;
    for (int k = j; k < 3; k++) (*contagens[k])++;
    return 0;
}

StructCorteLog* corteLogLinesValidacoes(const char* caminho, const char* const* servidores, int quantidadeServidores) {
    const char* F = "corteLogLinesValidacoes";
    LeituraDoLog l;
    if (!abrirLog(caminho, F, 184, 227, &l, 1)) return nullptr;
    CorteEmJanelas c;
    c.corte = l.corte;
    c.corte->contagens = novasContagens(servidores, quantidadeServidores);
    iniciarLoteDeDatas(&c.lote, 0);
    c.contada[0] = c.contada[1] = c.contada[2] = 0;
    c.emAdiantadas = 0;
    c.maisNovaAdiantada = 0;
    c.semMemoria = 0;
    c.semData = SemData{0, 0, 0};
    int r = percorrerPedacosDeTras(l.arquivo, l.tamanho, l.bloco, l.capacidade, visitarCorteEmJanelas, &c);
    fecharLog(&l);
    if (r < 0) {
        logData(NIVEL_ERROR, F, 185, "Erro ao ler o arquivo %s", caminho);
        liberarCorteLog(l.corte);
        return nullptr;
    }
    StructCorteLog* corte = l.corte;
    if (corte->contagens) c.semMemoria += corte->contagens->semMemoria;
    avisarSemMemoria(F, 280, c.semMemoria, "as taxas contam só as demais");
    avisarSemData(F, 286, &c.semData);
    logData(NIVEL_INFO, F, 281, "quantidade de linhas %lld", (long long)corte->quantidadeLinhas);
    logData(NIVEL_INFO, F, 282, "pivo 8 %lld", (long long)corte->pivo8);
    logData(NIVEL_INFO, F, 283, "pivo 2 %lld", (long long)corte->pivo2);
    logData(NIVEL_INFO, F, 284, "pivo 30 %lld", (long long)corte->pivo30);
    if (corte->adiantadas)
        logData(NIVEL_INFO, F, 285, "linhas adiantadas %lld, a mais adiantada %lld s", (long long)corte->adiantadas,
                (long long)corte->segundosAdiante);
    return corte;
}

// The servers a new cut counts: those the cached one counted, the configured ones,
// and this one. NULL without memory.
static const char** servidoresACortar(const char* servidor, int* quantidade) {
    ConnectConfig* config = getConnectConfig();
    const ContagensDasTaxas* antigas = corteLogCache ? corteLogCache->contagens : nullptr;
    int maximo = (antigas ? antigas->quantidade : 0) + (config ? config->count : 0) + 1;
    const char** nomes = (const char**)platMalloc(sizeof(char*) * (size_t)maximo);
    if (!nomes) return nullptr;
    int n = 0;
    for (int i = 0; antigas && i < antigas->quantidade; i++) nomes[n++] = antigas->servidores[i].servidor;
    for (int i = 0; config && i < config->count; i++) nomes[n++] = config->connect[i];
    if (servidor) nomes[n++] = servidor;
    *quantidade = n;
    return nomes;
}

StructCorteLog* getCorteLogLinesValidacoes(const char* caminho, const char* servidor) {
    if (corteLogCache && corteLogCache->arquivo && caminho && strcmp(corteLogCache->arquivo, caminho) == 0 &&
        corteLogCache->contagens && (!servidor || acharServidor(corteLogCache->contagens, servidor)))
        return corteLogCache;
    int quantidade = 0;
    const char** servidores = servidoresACortar(servidor, &quantidade);
    // Without room for the names the cut still gives its windows and sends.
    StructCorteLog* novo = corteLogLinesValidacoes(caminho, servidores, servidores ? quantidade : 0);
    if (servidores) platFree(servidores);
    if (corteLogCache) liberarCorteLog(corteLogCache);
    corteLogCache = novo;
    return corteLogCache;
}

void esquecerCorteLogCache() {
    if (corteLogCache) liberarCorteLog(corteLogCache);
    corteLogCache = nullptr;
}
