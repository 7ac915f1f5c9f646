// The data log of a bundle: counts by level for the whole log, and for the last run
// (from its last "argc" entry) its errors and warnings, identical ones grouped, the
// check results its syslog datagram copies carry, and what it packed.
#include "platform/plataforma.h"

#include <cjson/cJSON.h>

#include <algorithm>

#include "log/log.h"
#include "log/memoria.h"
#include "log/textos.h"
#include "resultados/resultados.h"
#include "suporte/leitura_dados.h"
#include "suporte/relatorio_pacote.h"

// Condenses a bundle's data log into one JSON object in a single pass. The reader hands each entry
// to visitar, which updates a shared ResumoDados; an "argc: " entry first wipes the counts, groups
// and checks gathered so far, so what is left at the end belongs to the last run. Totals for the
// whole log come from the reader's own ContagemDados instead. Errors and warnings are merged
// through a small hash table, while datagram copies and packing entries are recognised by their
// function, line and text. resumirLogDados finally moves the collected state into the JSON and
// hands the datagram id to its caller.
static const int TAMANHO_TABELA = 2048;  // a power of two, over twice MAXIMO_GRUPOS

// One distinct error or warning. The two text pointers are heap copies owned by the group, and
// limparGrupos frees them.
struct Grupo {
    int nivel;
    char* funcao;
    int linha;
    char* mensagem;
    int64_t vezes;
    int64_t ordem;
    // Compared before the texts, so a different group met while probing is usually rejected
    // without touching its strings.
    uint32_t hash;
    char primeira[24];
    char ultima[24];
};

// Must be zeroed and then passed through limparGrupos before use, because an empty table slot is
// -1 and not 0.
struct ResumoDados {
    Grupo grupos[MAXIMO_GRUPOS];
    int quantidadeGrupos;
    // Each slot holds an index into grupos, or -1 when free.
    int indices[TAMANHO_TABELA];
    // Counts entries, not distinct messages: a message that found no room adds one each time it
    // appears.
    int64_t naoAgrupados;
    // The last run.
    int64_t entradas;
    // Indexed by the entry's level, so a level must lie in 0..4; negative ones are counted in
    // entradas alone.
    int64_t porNivel[5];
    char inicio[24];
    int temInicio;
    int silencioso;
    // A new run does not clear it, so it holds the last id found anywhere in the log.
    char* idDatagramas;
    // The checks of the last run as its datagrams carry them, each with the cause
    // recorded before it.
    cJSON* datagramas;
    // Keeps the whole message, prefix included, which is the form handed to causaDaMensagem.
    char causa[TAMANHO_CAUSA];
    int temCausa;
    // What the last bundle of the run was made of: the zip's name, and the lines cut
    // for each extract (-1: none, the cut failed or never came).
    char zip[256];
    int gerouPacote;
    // The cut expected next, which is also the index of its count in linhasCortadas.
    int alvoDoCorte;
    int64_t linhasCortadas[2];
};

// The first two values double as indices 0 and 1 of linhasCortadas; CORTE_FEITO is 2, past its
// end, and must be ruled out before indexing.
enum AlvoDoCorte { CORTE_OUT, CORTE_DUMP, CORTE_FEITO };

// Reads quantidadeGrupos to know what to free, so that count has to be valid, zero included, on
// entry.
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
    // The cast keeps bytes above 127 from being sign-extended, which would make the hash depend on
    // whether char is signed.
    for (size_t i = 0; i < tamanho; i++) h = (h ^ (unsigned char)texto[i]) * 16777619u;
    return h;
}

// The source is a pointer and a length, so the terminator is added here. The caller owns the copy
// and releases it with free_s; null means no memory.
static char* copiaDe(const char* texto, size_t tamanho) {
    char* copia = (char*)logME(tamanho + 1);
    if (!copia) return nullptr;
    memcpy(copia, texto, tamanho);
    copia[tamanho] = '\0';
    return copia;
}

static void copiar(char* destino, size_t capacidade, const char* texto, size_t tamanho) {
    // Longer text is cut to leave room for the terminator. A capacity of 0 would wrap around here,
    // so callers pass real array sizes.
    if (tamanho >= capacidade) tamanho = capacidade - 1;
    memcpy(destino, texto, tamanho);
    destino[tamanho] = '\0';
}

static void copiarHora(char* destino, const EntradaDados* e) {
    // 23 characters plus the terminator fill the 24-byte time fields this writes to.
    size_t n = e->tamanhoHora < 23 ? e->tamanhoHora : 23;
    memcpy(destino, e->hora, n);
    destino[n] = '\0';
}

static void agrupar(ResumoDados* r, const EntradaDados* e) {
    uint32_t h = misturar(2166136261u, e->funcao, e->tamanhoFuncao);
    // Continues from the hash of the function name, so both texts feed one value.
    h = misturar(h, e->mensagem, e->tamanhoMensagem);
    h = (h ^ (uint32_t)e->linha * 2654435761u) ^ (uint32_t)e->nivel;
    // The mask replaces a modulo, which works only for a power of two: a hash of 5000 gives slot
    // 904 (5000 - 4096).
    int posicao = (int)(h & (TAMANHO_TABELA - 1));
    // Linear probing. The loop ends because the table has more slots than there can be groups, so
    // a free one is always reached.
    while (r->indices[posicao] >= 0) {
        Grupo* g = &r->grupos[r->indices[posicao]];
        // Lengths are compared before the bytes, so memcmp never runs past the stored copy.
        if (g->hash == h && g->nivel == e->nivel && g->linha == e->linha && strlen(g->funcao) == e->tamanhoFuncao &&
            memcmp(g->funcao, e->funcao, e->tamanhoFuncao) == 0 && strlen(g->mensagem) == e->tamanhoMensagem &&
            memcmp(g->mensagem, e->mensagem, e->tamanhoMensagem) == 0) {
            g->vezes++;
            copiarHora(g->ultima, e);
            return;
        }
        // Wraps from slot 2047 back to 0.
        posicao = (posicao + 1) & (TAMANHO_TABELA - 1);
    }
    // Tested only after the search has failed, so messages that already have a group go on being
    // counted when the array is full.
    if (r->quantidadeGrupos == MAXIMO_GRUPOS) {
        r->naoAgrupados++;
        return;
    }
    Grupo* g = &r->grupos[r->quantidadeGrupos];
    g->funcao = copiaDe(e->funcao, e->tamanhoFuncao);
    g->mensagem = copiaDe(e->mensagem, e->tamanhoMensagem);
    // Neither the group count nor the table has changed yet, so after a failed copy this array
    // place is simply reused by the next new message.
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
    // posicao is still the free slot where probing stopped. The index is stored first and the
    // count raised after it.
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
        // Only the first marker is considered: with no bracket, an empty id or one over 64
        // characters, the id found earlier stays.
        if (!fecha || fecha == id || fecha - id > 64) return;
        char* copia = copiaDe(id, (size_t)(fecha - id));
        if (!copia) return;
        // The old id is released only once the new copy exists.
        if (r->idDatagramas) free_s(r->idDatagramas);
        r->idDatagramas = copia;
        return;
    }
}

// The five quoted fields after "DIAGNOSE[id]: ": check, number, action, result and the
// Base64 message. The copy of a long datagram is cut with its entry, so the last field
// may lack its closing quote. 0 when the text has another form.
struct CamposDatagrama {
    // These point into the entry's message and carry no terminator, so they are usable only along
    // with their sizes and while the entry is valid.
    const char* campo[5];
    size_t tamanho[5];
};

static int camposDoDatagrama(const EntradaDados* e, CamposDatagrama* c) {
    const char* fim = e->mensagem + e->tamanhoMensagem;
    const char* p = nullptr;
    for (const char* q = e->mensagem; q + 9 <= fim; q++) {
        if (memcmp(q, "DIAGNOSE[", 9) == 0) {
            const char* fecha = (const char*)memchr(q + 9, ']', (size_t)(fim - q - 9));
            // The bracket must be followed by a colon and a space; otherwise p stays null and the
            // copy is refused.
            if (fecha && fim - fecha >= 3 && memcmp(fecha, "]: ", 3) == 0) p = fecha + 3;
            break;
        }
    }
    if (!p) return 0;
    for (int i = 0; i < 5; i++) {
        if (i > 0) {
            if (p >= fim || *p != ',') return 0;
            p++;
        }
        if (p >= fim || *p != '"') return 0;
        p++;
        const char* aspa = (const char*)memchr(p, '"', (size_t)(fim - p));
        // Only the fifth field may run to the end of the text; an unclosed earlier one rejects the
        // whole copy.
        if (!aspa && i < 4) return 0;
        c->campo[i] = p;
        c->tamanho[i] = (size_t)((aspa ? aspa : fim) - p);
        p = aspa ? aspa + 1 : fim;
    }
    return 1;
}

static int campoIgual(const CamposDatagrama* c, int i, const char* texto) {
    return c->tamanho[i] == strlen(texto) && memcmp(c->campo[i], texto, c->tamanho[i]) == 0;
}

static int inteiroDoCampo(const CamposDatagrama* c, int i, double* valor) {
    char texto[24];
    // strtoll needs a terminated string, hence the local copy; 24 bytes hold any 64-bit decimal
    // with its sign.
    if (c->tamanho[i] == 0 || c->tamanho[i] >= sizeof texto) return 0;
    memcpy(texto, c->campo[i], c->tamanho[i]);
    texto[c->tamanho[i]] = '\0';
    char* resto;
    long long v = strtoll(texto, &resto, 10);
    // Anything left after the digits, as in "12a", makes the field no number.
    if (*resto) return 0;
    *valor = (double)v;
    return 1;
}

// A datagram copy is one check's result, except the arrival check's probe (sent to be
// heard, not a result) and the end-of-run record. A cause recorded before any of them
// belongs to the next result recorded after it, so a copy that is no check drops it:
// its check's own copy never came.
static void lerCheckDoDatagrama(ResumoDados* r, const EntradaDados* e) {
    CamposDatagrama c;
    // Taken and cleared before the first return, so every way out of this function has used up the
    // pending cause.
    int temCausa = r->temCausa;
    r->temCausa = 0;
    if (!camposDoDatagrama(e, &c)) return;
    if (campoIgual(&c, 0, nomesTestes[TESTE_TST_END])) return;
    if (campoIgual(&c, 0, nomesTestes[TESTE_CHK_SYSLOG]) && campoIgual(&c, 2, nomesAcoes[ACAO_SILENT_TEST])) return;
    double numero, resultado;
    cJSON* check = cJSON_CreateObject();
    cJSON_AddItemToObject(check, "hora", textoJson(e->hora, e->tamanhoHora));
    cJSON_AddItemToObject(check, "teste", textoJson(c.campo[0], c.tamanho[0]));
    // A field that is not a number becomes null, so each check carries the same keys.
    if (inteiroDoCampo(&c, 1, &numero)) cJSON_AddNumberToObject(check, "numero", numero);
    else cJSON_AddNullToObject(check, "numero");
    cJSON_AddItemToObject(check, "acao", textoJson(c.campo[2], c.tamanho[2]));
    if (inteiroDoCampo(&c, 3, &resultado)) cJSON_AddNumberToObject(check, "resultado", resultado);
    else cJSON_AddNullToObject(check, "resultado");
    size_t tamanho = 0;
    char* mensagem = base64Decode(c.campo[4], c.tamanho[4], &tamanho);
    cJSON_AddItemToObject(check, "mensagem", mensagem ? textoJson(mensagem, tamanho) : cJSON_CreateNull());
    if (mensagem) free_s(mensagem);
    cJSON* causa = temCausa ? causaDaMensagem(r->causa, strlen(r->causa)) : nullptr;
    cJSON_AddItemToObject(check, "causa", causa ? causa : cJSON_CreateNull());
    cJSON_AddItemToArray(r->datagramas, check);
}

// The bundle's own making: "gerarFiles()", then for each extract the cut of its log,
// whose line count is logged by the cut; a failure before or in the cut is logged
// under the extract's own function instead. Then the zip's name.
static void lerPacoteDaExecucao(ResumoDados* r, const EntradaDados* e) {
    if (funcaoIgual(e, "gerarFiles") && mensagemIgual(e, "gerarFiles()")) {
        r->gerouPacote = 1;
        r->alvoDoCorte = CORTE_OUT;
        // Starting over here means that the last bundle made in the run is the one reported; -1
        // stands until a cut logs its count.
        r->linhasCortadas[0] = r->linhasCortadas[1] = -1;
        r->zip[0] = '\0';
        return;
    }
    // The message is just the name, so the entry is recognised by function and line number. If the
    // logged line number changes, this literal has to follow it.
    if (funcaoIgual(e, "adicionarAoZip") && e->linha == 400) {
        copiar(r->zip, sizeof r->zip, e->mensagem, e->tamanhoMensagem);
        return;
    }
    if (!r->gerouPacote) return;
    // The extract's own function logging while its cut is still awaited marks that cut as failed:
    // its count stays -1 and the next extract is awaited.
    if (funcaoIgual(e, "cortarOut") && r->alvoDoCorte == CORTE_OUT) {
        r->alvoDoCorte = CORTE_DUMP;
    } else if (funcaoIgual(e, "cortarDump") && r->alvoDoCorte == CORTE_DUMP) {
        r->alvoDoCorte = CORTE_FEITO;
    } else if (funcaoIgual(e, "cortarLog") && e->linha == 138 && r->alvoDoCorte != CORTE_FEITO) {
        static const char PREFIXO[] = "quantidade de linhas ";
        size_t n = sizeof PREFIXO - 1;
        if (e->tamanhoMensagem > n && memcmp(e->mensagem, PREFIXO, n) == 0) {
            char texto[24];
            copiar(texto, sizeof texto, e->mensagem + n, e->tamanhoMensagem - n);
            // With CORTE_OUT awaited, "quantidade de linhas 1520" puts 1520 in index 0 and moves
            // on, so the next count lands in index 1.
            r->linhasCortadas[r->alvoDoCorte] = strtoll(texto, nullptr, 10);
        }
        // Advances even when the text did not match, leaving -1 for this extract, so that a later
        // count is not credited to the wrong one.
        r->alvoDoCorte = r->alvoDoCorte == CORTE_OUT ? CORTE_DUMP : CORTE_FEITO;
    }
}

static void visitar(const EntradaDados* e, void* contexto) {
    ResumoDados* r = (ResumoDados*)contexto;
    // Every start of the program logs its argument count first: a new run.
    if (funcaoIgual(e, "argumentCheck") && e->tamanhoMensagem >= 6 && memcmp(e->mensagem, "argc: ", 6) == 0) {
        // The reset comes before the counting below, so the "argc" entry itself is the first entry
        // of the new run.
        limparGrupos(r);
        r->entradas = 0;
        memset(r->porNivel, 0, sizeof r->porNivel);
        copiarHora(r->inicio, e);
        r->temInicio = 1;
        r->silencioso = 0;
        cJSON_Delete(r->datagramas);
        r->datagramas = cJSON_CreateArray();
        r->temCausa = 0;
        r->gerouPacote = 0;
        r->zip[0] = '\0';
    }
    r->entradas++;
    if (e->nivel >= 0) r->porNivel[e->nivel]++;
    if (funcaoIgual(e, "argumentCheck") && mensagemIgual(e, "SILENTE MODE LIGADO")) r->silencioso = 1;
    if (e->nivel == NIVEL_SYSLOG) lerIdDoDatagrama(r, e);
    if (e->nivel == NIVEL_SYSLOG && funcaoIgual(e, "syslog")) lerCheckDoDatagrama(r, e);
    // The cause waits here until the next "syslog" copy, which takes or drops it. A message that
    // is only the prefix is ignored.
    if (funcaoIgual(e, FUNCAO_CAUSA) && e->linha == 1 && e->tamanhoMensagem > strlen(PREFIXO_CAUSA) &&
        memcmp(e->mensagem, PREFIXO_CAUSA, strlen(PREFIXO_CAUSA)) == 0) {
        copiar(r->causa, sizeof r->causa, e->mensagem, e->tamanhoMensagem);
        r->temCausa = 1;
    }
    lerPacoteDaExecucao(r, e);
    if (e->nivel == NIVEL_ERROR || e->nivel == NIVEL_WARNING) agrupar(r, e);
}

static cJSON* porNivel(const int64_t contagem[5]) {
    cJSON* objeto = cJSON_CreateObject();
    for (int nivel = 0; nivel < 5; nivel++) cJSON_AddNumberToObject(objeto, nomesNiveis[nivel], (double)contagem[nivel]);
    return objeto;
}

static cJSON* gruposEmJson(ResumoDados* r) {
    // Pointers are sorted rather than the groups themselves, so the indices in the hash table stay
    // valid.
    Grupo* ordenados[MAXIMO_GRUPOS];
    for (int i = 0; i < r->quantidadeGrupos; i++) ordenados[i] = &r->grupos[i];
    // Errors first, then the most frequent, then the first seen.
    std::sort(ordenados, ordenados + r->quantidadeGrupos, [](const Grupo* a, const Grupo* b) {
        if (a->nivel != b->nivel) return a->nivel > b->nivel;
        if (a->vezes != b->vezes) return a->vezes > b->vezes;
        // No two groups share this value, so the order is fully determined even though std::sort
        // is not stable.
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

// On success the caller owns both the returned object and the id, which may be null when no
// datagram copy held one.
cJSON* resumirLogDados(LeitorLinhas* leitor, char** idDatagramas) {
    *idDatagramas = nullptr;
    ResumoDados* r = (ResumoDados*)logME(sizeof(ResumoDados));
    if (!r) return nullptr;
    memset(r, 0, sizeof *r);
    limparGrupos(r);
    r->datagramas = cJSON_CreateArray();
    ContagemDados contagem;
    if (!lerLogDados(leitor, visitar, nullptr, r, &contagem)) {
        cJSON_Delete(r->datagramas);
        free_s(r);
        return nullptr;
    }
    cJSON* resumo = cJSON_CreateObject();
    cJSON_AddNumberToObject(resumo, "entradas", (double)contagem.entradas);
    cJSON_AddNumberToObject(resumo, "danificadas", (double)contagem.danificadas);
    cJSON_AddItemToObject(resumo, "porNivel", porNivel(contagem.porNivel));
    cJSON* ultima = cJSON_AddObjectToObject(resumo, "ultimaExecucao");
    // Without any "argc" entry both the start and the mode are null, and the figures below cover
    // all entries visited.
    cJSON_AddItemToObject(ultima, "inicio", r->temInicio ? textoJson(r->inicio, strlen(r->inicio)) : cJSON_CreateNull());
    if (r->temInicio) cJSON_AddStringToObject(ultima, "modo", r->silencioso ? "silencioso" : "interativo");
    else cJSON_AddNullToObject(ultima, "modo");
    cJSON_AddNumberToObject(ultima, "entradas", (double)r->entradas);
    cJSON_AddItemToObject(ultima, "porNivel", porNivel(r->porNivel));
    cJSON_AddItemToObject(ultima, "errosEAvisos", gruposEmJson(r));
    cJSON_AddNumberToObject(ultima, "naoAgrupados", (double)r->naoAgrupados);
    cJSON_AddItemToObject(ultima, "zip", r->zip[0] ? textoJson(r->zip, strlen(r->zip)) : cJSON_CreateNull());
    if (r->gerouPacote) {
        cJSON* cortadas = cJSON_AddObjectToObject(ultima, "linhasDosExtratos");
        const char* nomes[2] = {ENTRADA_EXTRATO_OUT, ENTRADA_EXTRATO_DUMP};
        for (int i = 0; i < 2; i++) {
            // A null tells a missing count apart from an extract that really had 0 lines.
            if (r->linhasCortadas[i] >= 0) cJSON_AddNumberToObject(cortadas, nomes[i], (double)r->linhasCortadas[i]);
            else cJSON_AddNullToObject(cortadas, nomes[i]);
        }
    } else {
        cJSON_AddNullToObject(ultima, "linhasDosExtratos");
    }
    // The array now belongs to the summary, so it must not be deleted along with r.
    cJSON_AddItemToObject(ultima, CHAVE_DATAGRAMAS, r->datagramas);
    *idDatagramas = r->idDatagramas;
    // Frees only the group texts, which the JSON no longer needs; the id has already been handed
    // over.
    limparGrupos(r);
    free_s(r);
    return resumo;
}
