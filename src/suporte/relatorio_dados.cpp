// The data log of a bundle: counts by level for the whole log, and for the last run
// (from its last "argc" entry) its errors and warnings, identical ones grouped.
#include "platform/plataforma.h"

#include <cjson/cJSON.h>

#include <algorithm>

#include "log/log.h"
#include "log/memoria.h"
#include "suporte/leitura_dados.h"
#include "suporte/relatorio_pacote.h"

static const int TAMANHO_TABELA = 2048;  // a power of two, over twice MAXIMO_GRUPOS

struct Grupo {
    int nivel;
    char* funcao;
    int linha;
    char* mensagem;
    int64_t vezes;
    int64_t ordem;
    uint32_t hash;
    char primeira[24];
    char ultima[24];
};

struct ResumoDados {
    Grupo grupos[MAXIMO_GRUPOS];
    int quantidadeGrupos;
    int indices[TAMANHO_TABELA];
    int64_t naoAgrupados;
    // The last run.
    int64_t entradas;
    int64_t porNivel[5];
    char inicio[24];
    int temInicio;
    int silencioso;
    char* idDatagramas;
};

static void limparGrupos(ResumoDados* r) {
    for (int i = 0; i < r->quantidadeGrupos; i++) {
        free_s(r->grupos[i].funcao);
        free_s(r->grupos[i].mensagem);
    }
    r->quantidadeGrupos = 0;
    r->naoAgrupados = 0;
    for (int i = 0; i < TAMANHO_TABELA; i++) r->indices[i] = -1;
}

static uint32_t misturar(uint32_t h, const char* texto, size_t tamanho) {
    for (size_t i = 0; i < tamanho; i++) h = (h ^ (unsigned char)texto[i]) * 16777619u;
    return h;
}

static char* copiaDe(const char* texto, size_t tamanho) {
    char* copia = (char*)logME(tamanho + 1);
    if (!copia) return nullptr;
    memcpy(copia, texto, tamanho);
    copia[tamanho] = '\0';
    return copia;
}

static void copiarHora(char* destino, const EntradaDados* e) {
    size_t n = e->tamanhoHora < 23 ? e->tamanhoHora : 23;
    memcpy(destino, e->hora, n);
    destino[n] = '\0';
}

static void agrupar(ResumoDados* r, const EntradaDados* e) {
    uint32_t h = misturar(2166136261u, e->funcao, e->tamanhoFuncao);
    h = misturar(h, e->mensagem, e->tamanhoMensagem);
    h = (h ^ (uint32_t)e->linha * 2654435761u) ^ (uint32_t)e->nivel;
    int posicao = (int)(h & (TAMANHO_TABELA - 1));
    while (r->indices[posicao] >= 0) {
        Grupo* g = &r->grupos[r->indices[posicao]];
        if (g->hash == h && g->nivel == e->nivel && g->linha == e->linha && strlen(g->funcao) == e->tamanhoFuncao &&
            memcmp(g->funcao, e->funcao, e->tamanhoFuncao) == 0 && strlen(g->mensagem) == e->tamanhoMensagem &&
            memcmp(g->mensagem, e->mensagem, e->tamanhoMensagem) == 0) {
            g->vezes++;
            copiarHora(g->ultima, e);
            return;
        }
        posicao = (posicao + 1) & (TAMANHO_TABELA - 1);
    }
    if (r->quantidadeGrupos == MAXIMO_GRUPOS) {
        r->naoAgrupados++;
        return;
    }
    Grupo* g = &r->grupos[r->quantidadeGrupos];
    g->funcao = copiaDe(e->funcao, e->tamanhoFuncao);
    g->mensagem = copiaDe(e->mensagem, e->tamanhoMensagem);
    if (!g->funcao || !g->mensagem) {
        if (g->funcao) free_s(g->funcao);
        if (g->mensagem) free_s(g->mensagem);
        r->naoAgrupados++;
        return;
    }
    g->nivel = e->nivel;
    g->linha = e->linha;
    g->vezes = 1;
    g->ordem = r->quantidadeGrupos;
    g->hash = h;
    copiarHora(g->primeira, e);
    copiarHora(g->ultima, e);
    r->indices[posicao] = r->quantidadeGrupos++;
}

static int mensagemIgual(const EntradaDados* e, const char* texto) {
    return e->tamanhoMensagem == strlen(texto) && memcmp(e->mensagem, texto, e->tamanhoMensagem) == 0;
}

static int funcaoIgual(const EntradaDados* e, const char* texto) {
    return e->tamanhoFuncao == strlen(texto) && memcmp(e->funcao, texto, e->tamanhoFuncao) == 0;
}

// "<6>Dec 19 05:35:49 DIAGNOSE[123456]: ..." in the copy of each datagram.
static void lerIdDoDatagrama(ResumoDados* r, const EntradaDados* e) {
    const char* fim = e->mensagem + e->tamanhoMensagem;
    const char* marca = "DIAGNOSE[";
    for (const char* p = e->mensagem; p + 9 <= fim; p++) {
        if (memcmp(p, marca, 9) != 0) continue;
        const char* id = p + 9;
        const char* fecha = (const char*)memchr(id, ']', (size_t)(fim - id));
        if (!fecha || fecha == id || fecha - id > 64) return;
        char* copia = copiaDe(id, (size_t)(fecha - id));
        if (!copia) return;
        if (r->idDatagramas) free_s(r->idDatagramas);
        r->idDatagramas = copia;
        return;
    }
}

static void visitar(const EntradaDados* e, void* contexto) {
    ResumoDados* r = (ResumoDados*)contexto;
    // Every start of the program logs its argument count first: a new run.
    if (funcaoIgual(e, "argumentCheck") && e->tamanhoMensagem >= 6 && memcmp(e->mensagem, "argc: ", 6) == 0) {
        limparGrupos(r);
        r->entradas = 0;
        memset(r->porNivel, 0, sizeof r->porNivel);
        copiarHora(r->inicio, e);
        r->temInicio = 1;
        r->silencioso = 0;
    }
    r->entradas++;
    if (e->nivel >= 0) r->porNivel[e->nivel]++;
    if (funcaoIgual(e, "argumentCheck") && mensagemIgual(e, "SILENTE MODE LIGADO")) r->silencioso = 1;
    if (e->nivel == NIVEL_SYSLOG) lerIdDoDatagrama(r, e);
    if (e->nivel == NIVEL_ERROR || e->nivel == NIVEL_WARNING) agrupar(r, e);
}

static cJSON* porNivel(const int64_t contagem[5]) {
    cJSON* objeto = cJSON_CreateObject();
    for (int nivel = 0; nivel < 5; nivel++) cJSON_AddNumberToObject(objeto, nomesNiveis[nivel], (double)contagem[nivel]);
    return objeto;
}

static cJSON* gruposEmJson(ResumoDados* r) {
    Grupo* ordenados[MAXIMO_GRUPOS];
    for (int i = 0; i < r->quantidadeGrupos; i++) ordenados[i] = &r->grupos[i];
    // Errors first, then the most frequent, then the first seen.
    std::sort(ordenados, ordenados + r->quantidadeGrupos, [](const Grupo* a, const Grupo* b) {
        if (a->nivel != b->nivel) return a->nivel > b->nivel;
        if (a->vezes != b->vezes) return a->vezes > b->vezes;
        return a->ordem < b->ordem;
    });
    cJSON* lista = cJSON_CreateArray();
    for (int i = 0; i < r->quantidadeGrupos; i++) {
        const Grupo* g = ordenados[i];
        cJSON* item = cJSON_CreateObject();
        cJSON_AddStringToObject(item, "nivel", nomesNiveis[g->nivel]);
        cJSON_AddItemToObject(item, "funcao", textoJson(g->funcao, strlen(g->funcao)));
        cJSON_AddNumberToObject(item, "linha", g->linha);
        cJSON_AddItemToObject(item, "mensagem", textoJson(g->mensagem, strlen(g->mensagem)));
        cJSON_AddNumberToObject(item, "vezes", (double)g->vezes);
        cJSON_AddItemToObject(item, "primeira", textoJson(g->primeira, strlen(g->primeira)));
        cJSON_AddItemToObject(item, "ultima", textoJson(g->ultima, strlen(g->ultima)));
        cJSON_AddItemToArray(lista, item);
    }
    return lista;
}

cJSON* resumirLogDados(LeitorLinhas* leitor, char** idDatagramas) {
    *idDatagramas = nullptr;
    ResumoDados* r = (ResumoDados*)logME(sizeof(ResumoDados));
    if (!r) return nullptr;
    memset(r, 0, sizeof *r);
    limparGrupos(r);
    ContagemDados contagem;
    if (!lerLogDados(leitor, visitar, nullptr, r, &contagem)) {
        free_s(r);
        return nullptr;
    }
    cJSON* resumo = cJSON_CreateObject();
    cJSON_AddNumberToObject(resumo, "entradas", (double)contagem.entradas);
    cJSON_AddNumberToObject(resumo, "danificadas", (double)contagem.danificadas);
    cJSON_AddItemToObject(resumo, "porNivel", porNivel(contagem.porNivel));
    cJSON* ultima = cJSON_AddObjectToObject(resumo, "ultimaExecucao");
    cJSON_AddItemToObject(ultima, "inicio", r->temInicio ? textoJson(r->inicio, strlen(r->inicio)) : cJSON_CreateNull());
    if (r->temInicio) cJSON_AddStringToObject(ultima, "modo", r->silencioso ? "silencioso" : "interativo");
    else cJSON_AddNullToObject(ultima, "modo");
    cJSON_AddNumberToObject(ultima, "entradas", (double)r->entradas);
    cJSON_AddItemToObject(ultima, "porNivel", porNivel(r->porNivel));
    cJSON_AddItemToObject(ultima, "errosEAvisos", gruposEmJson(r));
    cJSON_AddNumberToObject(ultima, "naoAgrupados", (double)r->naoAgrupados);
    *idDatagramas = r->idDatagramas;
    limparGrupos(r);
    free_s(r);
    return resumo;
}
