// The main log and the diag log of a bundle.
#include "platform/plataforma.h"

#include <cjson/cJSON.h>

#include "log/memoria.h"
#include "resultados/resultados.h"
#include "suporte/relatorio_pacote.h"

// Summarises two line-based logs whose messages may span several lines, so both readers first
// gather a timestamped line and its continuations into one entry. For the main log, fecharRegistro
// runs each complete record through a small state machine that resets at a program start and at
// the first check of a round, leaving the last round at the end. For the diag log, each entry is
// parsed as one failed check or counted as unrecognised. In both, an entry is handled only when
// the next one begins, so each loop is followed by one more closing call.
static const char INICIO[] = "------------------INICIO------------------";
static const char FIM[] = "--------------------FIM--------------------";
static const char INICIANDO[] = "INICIANDO TESTE: ";
static const char FINALIZANDO[] = "FINALIZANDO TESTE: ";

// "chk_ws  ACTION: postws" as "chk_ws postws"; *indice gets the check's number, -1 for
// a name that is none of them.
static void nomeDoCheck(const char* texto, size_t tamanho, char* nome, size_t capacidade, int* indice) {
    // An overlong text is cut, and the copy is terminated in every case.
    if (tamanho >= capacidade) tamanho = capacidade - 1;
    memcpy(nome, texto, tamanho);
    nome[tamanho] = '\0';
    *indice = -1;
    // Without this separator the text is left as it is and the number stays -1.
    char* acao = strstr(nome, "  ACTION: ");
    if (acao) {
        *acao = '\0';
        // The separator has just been overwritten with a terminator, so strcmp sees the check name
        // alone; the space is put back afterwards.
        for (int i = 0; i < 8; i++)
            if (strcmp(nome, nomesTestes[i]) == 0) *indice = i;
        *acao = ' ';
        // The separator is 10 characters long. In "chk_ws  ACTION: postws" it starts at 6, so
        // "postws" moves from 16 to 7, just after the one space kept; the + 1 brings the
        // terminator along.
        memmove(acao + 1, acao + 10, strlen(acao + 10) + 1);
    }
}

// A main or diag log line: "Dec 19 05:35:49 # message". 0 when it has no timestamp.
static int separarHora(const char* linha, size_t tamanho, size_t* tamanhoHora, const char** mensagem,
                       size_t* tamanhoMensagem) {
    // The separator is looked for only near the start, so a " # " deep inside a message is not
    // taken for the end of a timestamp.
    size_t limite = tamanho < 24 ? tamanho : 24;
    // Starting at 1 demands a non-empty timestamp. For "Dec 19 05:35:49 # message" the match is at
    // 15, and the message starts at 18.
    for (size_t i = 1; i + 3 <= limite; i++) {
        if (memcmp(linha + i, " # ", 3) == 0) {
            *tamanhoHora = i;
            *mensagem = linha + i + 3;
            *tamanhoMensagem = tamanho - i - 3;
            return 1;
        }
    }
    return 0;
}

static int igual(const char* texto, size_t tamanho, const char* literal) {
    return tamanho == strlen(literal) && memcmp(texto, literal, tamanho) == 0;
}

static int comeca(const char* texto, size_t tamanho, const char* prefixo) {
    size_t n = strlen(prefixo);
    // The length test comes first, so a text shorter than the prefix is never read past its end.
    return tamanho >= n && memcmp(texto, prefixo, n) == 0;
}

// The line that starts a record: its timestamp is one the logger writes (a time, or
// "(null)" when it had none). The lines of a message that holds line feeds follow it
// without one.
static int inicioDeRegistro(const char* linha, size_t tamanho, size_t* tamanhoHora, const char** mensagem,
                            size_t* tamanhoMensagem) {
    // Needed only to make the call; the value itself is not used.
    int64_t ordinal;
    return separarHora(linha, tamanho, tamanhoHora, mensagem, tamanhoMensagem) &&
           (ordinalHoraLog(linha, *tamanhoHora, &ordinal) || igual(linha, *tamanhoHora, "(null)"));
}

static void copiar(char* destino, size_t capacidade, const char* texto, size_t tamanho) {
    if (tamanho >= capacidade) tamanho = capacidade - 1;
    memcpy(destino, texto, tamanho);
    destino[tamanho] = '\0';
}

static void adicionarTextoOuNulo(cJSON* objeto, const char* nome, const char* texto) {
    // An empty string stands for "not seen" throughout the main log's state.
    cJSON_AddItemToObject(objeto, nome, *texto ? textoJson(texto, strlen(texto)) : cJSON_CreateNull());
}

// One logMain call is at most this long, its line feeds included.
static const size_t TAMANHO_REGISTRO = 4096;

// The text is kept terminated and tamanho is its length; tem tells whether the record holds
// anything.
struct Registro {
    char hora[32];
    char texto[TAMANHO_REGISTRO];
    size_t tamanho;
    int tem;
};

// Owns both JSON arrays until they are attached to the summary or deleted at the end of
// resumirLogPrincipal.
struct LeituraPrincipal {
    int64_t inicios, checks;
    // The version line is held in versaoAtual and becomes versao only at the next start, so a
    // version logged after the last start is not reported.
    char inicio[32], versao[128], versaoAtual[128];
    char rodadaInicio[32], rodadaFim[32], ultimoCheck[256];
    cJSON* falhas;
    cJSON* checksDoLog;
    // Set from the first check until the end line, so that later checks join the same round
    // instead of opening another.
    int emRodada;
    Registro atual;
    // Of the check under way: its last two messages and its cause line.
    Registro ultimo, penultimo, causa;
};

static void novaLista(cJSON** lista) {
    // Takes the address of the pointer because the old list is destroyed and the field must be
    // pointed at the new one.
    cJSON_Delete(*lista);
    *lista = cJSON_CreateArray();
}

// At the end of a check: a failed one ends with the user message of its check name
// after its composed message (then, from the programs that name one, its cause
// line); a passed one with its success message, never empty.
static void finalizarCheck(LeituraPrincipal* l, const Registro* r, const char* texto, size_t n) {
    char nome[256];
    int indice;
    nomeDoCheck(texto + strlen(FINALIZANDO), n - strlen(FINALIZANDO), nome, sizeof nome, &indice);
    // A name outside the known checks leaves no entry and cannot count as a failure.
    if (indice < 0) return;
    // Failure is inferred from the order of messages: the last must equal the user text for this
    // check number, with another message before it.
    int falhou = l->ultimo.tem && l->penultimo.tem && strcmp(l->ultimo.texto, mensagensUsuario[indice]) == 0;
    if (falhou) cJSON_AddItemToArray(l->falhas, textoJson(nome, strlen(nome)));
    cJSON* check = cJSON_CreateObject();
    cJSON_AddItemToObject(check, "hora", textoJson(r->hora, strlen(r->hora)));
    // "chk_ws postws" is split at the first space into the test "chk_ws" and the action "postws".
    char* espaco = strchr(nome, ' ');
    cJSON_AddItemToObject(check, "teste", textoJson(nome, espaco ? (size_t)(espaco - nome) : strlen(nome)));
    cJSON_AddNumberToObject(check, "numero", indice);
    cJSON_AddItemToObject(check, "acao", textoJson(espaco ? espaco + 1 : "", espaco ? strlen(espaco + 1) : 0));
    cJSON_AddBoolToObject(check, "passou", !falhou);
    // In a failed check the last message is the fixed user text, so the informative one is the one
    // before it.
    const Registro* mensagem = falhou ? &l->penultimo : &l->ultimo;
    cJSON_AddItemToObject(check, "mensagem",
                          mensagem->tem ? textoJson(mensagem->texto, mensagem->tamanho) : cJSON_CreateNull());
    cJSON* causa = falhou && l->causa.tem ? causaDaMensagem(l->causa.texto, l->causa.tamanho) : nullptr;
    cJSON_AddItemToObject(check, "causa", causa ? causa : cJSON_CreateNull());
    cJSON_AddItemToArray(l->checksDoLog, check);
}

static void fecharRegistro(LeituraPrincipal* l) {
    Registro* r = &l->atual;
    if (!r->tem) return;
    // Cleared at once, so closing twice does nothing the second time.
    r->tem = 0;
    const char* mensagem = r->texto;
    size_t n = r->tamanho;
    if (comeca(mensagem, n, "versao ")) {
        copiar(l->versaoAtual, sizeof l->versaoAtual, mensagem + 7, n - 7);
    } else if (igual(mensagem, n, INICIO)) {
        // A new start of the program: what came before belongs to an earlier run.
        l->inicios++;
        copiar(l->inicio, sizeof l->inicio, r->hora, strlen(r->hora));
        memcpy(l->versao, l->versaoAtual, sizeof l->versao);
        // An empty round start makes the summary report a null round for a program start that ran
        // no checks.
        l->rodadaInicio[0] = l->rodadaFim[0] = l->ultimoCheck[0] = '\0';
        l->checks = 0;
        l->emRodada = 0;
        novaLista(&l->falhas);
        novaLista(&l->checksDoLog);
    } else if (comeca(mensagem, n, INICIANDO)) {
        // The first check after a start or an end opens a round of checks (a window
        // can run several).
        if (!l->emRodada) {
            copiar(l->rodadaInicio, sizeof l->rodadaInicio, r->hora, strlen(r->hora));
            // Stays empty if the end line never comes, so an interrupted round shows a null end.
            l->rodadaFim[0] = '\0';
            l->checks = 0;
            l->emRodada = 1;
            novaLista(&l->falhas);
            novaLista(&l->checksDoLog);
        }
        l->checks++;
        int indice;
        nomeDoCheck(mensagem + strlen(INICIANDO), n - strlen(INICIANDO), l->ultimoCheck, sizeof l->ultimoCheck,
                    &indice);
        // Messages logged before this check must not be read as its outcome.
        l->ultimo.tem = l->penultimo.tem = l->causa.tem = 0;
    } else if (comeca(mensagem, n, FINALIZANDO)) {
        finalizarCheck(l, r, mensagem, n);
        l->ultimo.tem = l->penultimo.tem = l->causa.tem = 0;
    } else if (igual(mensagem, n, FIM)) {
        copiar(l->rodadaFim, sizeof l->rodadaFim, r->hora, strlen(r->hora));
        // Only the flag changes; the lists remain until another round opens, which is how a
        // finished round reaches the summary.
        l->emRodada = 0;
    } else if (comeca(mensagem, n, PREFIXO_CAUSA)) {
        // Kept apart from the last two messages, since it would otherwise push the user text out
        // of the place where finalizarCheck expects it.
        l->causa = *r;
        // The copied record had its flag cleared on entry, so it is set again here.
        l->causa.tem = 1;
    } else {
        // A window of two messages: after A, B and C it holds B and C.
        l->penultimo = l->ultimo;
        l->ultimo = *r;
        l->ultimo.tem = 1;
    }
}

static void acrescentarAoRegistro(Registro* r, const char* texto, size_t n) {
    // One byte is reserved for the terminator: with 4090 characters stored, 5 more fit. The rest
    // is dropped, and a full record takes nothing.
    size_t cabe = sizeof r->texto - 1 - r->tamanho;
    if (n > cabe) n = cabe;
    memcpy(r->texto + r->tamanho, texto, n);
    r->tamanho += n;
    r->texto[r->tamanho] = '\0';
}

// The caller owns the returned object; null means there was no memory for the reading state.
cJSON* resumirLogPrincipal(LeitorLinhas* leitor) {
    LeituraPrincipal* l = (LeituraPrincipal*)logME(sizeof(LeituraPrincipal));
    if (!l) return nullptr;
    // Zeroing leaves each text empty and each record flag off, which the tests in fecharRegistro
    // rely on.
    memset(l, 0, sizeof *l);
    l->falhas = cJSON_CreateArray();
    l->checksDoLog = cJSON_CreateArray();
    const char* linha;
    size_t tamanho;
    while (proximaLinha(leitor, &linha, &tamanho)) {
        size_t tamanhoHora, n;
        const char* mensagem;
        if (inicioDeRegistro(linha, tamanho, &tamanhoHora, &mensagem, &n)) {
            fecharRegistro(l);
            copiar(l->atual.hora, sizeof l->atual.hora, linha, tamanhoHora);
            l->atual.tamanho = 0;
            l->atual.texto[0] = '\0';
            l->atual.tem = 1;
            acrescentarAoRegistro(&l->atual, mensagem, n);
        } else if (l->atual.tem) {
            // Restores the line feed between the pieces of a multi-line message.
            acrescentarAoRegistro(&l->atual, "\n", 1);
            acrescentarAoRegistro(&l->atual, linha, tamanho);
        }
    }
    // The last record has no following line to close it.
    fecharRegistro(l);
    cJSON* resumo = cJSON_CreateObject();
    cJSON_AddNumberToObject(resumo, "inicios", (double)l->inicios);
    adicionarTextoOuNulo(resumo, "inicio", l->inicio);
    adicionarTextoOuNulo(resumo, "versao", l->versao);
    // A timestamp is never empty, so a set start means that a round exists. Otherwise the two
    // lists have no new owner and are deleted.
    if (l->rodadaInicio[0]) {
        cJSON* rodada = cJSON_AddObjectToObject(resumo, "rodada");
        adicionarTextoOuNulo(rodada, "inicio", l->rodadaInicio);
        adicionarTextoOuNulo(rodada, "fim", l->rodadaFim);
        cJSON_AddNumberToObject(rodada, "checks", (double)l->checks);
        adicionarTextoOuNulo(rodada, "ultimoCheck", l->ultimoCheck);
        cJSON_AddItemToObject(rodada, "falhas", l->falhas);
        cJSON_AddItemToObject(rodada, CHAVE_CHECKS_DO_LOG, l->checksDoLog);
    } else {
        cJSON_Delete(l->falhas);
        cJSON_Delete(l->checksDoLog);
        cJSON_AddNullToObject(resumo, "rodada");
    }
    free_s(l);
    return resumo;
}

// "TEST[%-10s] NUMBER[%-1d] ACTION[%-15s] RESULT[ %-3d] MESSAGE[%s]" after the
// timestamp; the message may hold line feeds, so the entry is the whole text up to
// the next line that starts another one.
static int lerCampoAte(const char** p, const char* fim, const char* final, const char** campo, size_t* tamanho) {
    size_t n = strlen(final);
    // Finds the first occurrence of the separator, drops the padding before it and moves *p past
    // it: "chk_ws    ] NUMBER[" yields "chk_ws". On failure *p does not move.
    for (const char* q = *p; q + n <= fim; q++) {
        if (memcmp(q, final, n) == 0) {
            *campo = *p;
            *tamanho = (size_t)(q - *p);
            while (*tamanho > 0 && (*campo)[*tamanho - 1] == ' ') (*tamanho)--;
            *p = q + n;
            return 1;
        }
    }
    return 0;
}

static int lerInteiro(const char* texto, size_t tamanho, int* valor) {
    size_t i = 0;
    while (i < tamanho && texto[i] == ' ') i++;
    int negativo = 0;
    if (i < tamanho && texto[i] == '-') negativo = 1, i++;
    // Only padding, or a lone minus sign, is not a number.
    if (i == tamanho) return 0;
    long long v = 0;
    for (; i < tamanho; i++) {
        if (texto[i] < '0' || texto[i] > '9' || v > 2147483647LL) return 0;
        v = v * 10 + (texto[i] - '0');
    }
    *valor = (int)(negativo ? -v : v);
    return 1;
}

static cJSON* checkDaLinhaDiag(const char* entrada, size_t tamanho) {
    size_t tamanhoHora, n;
    const char* resto;
    if (!separarHora(entrada, tamanho, &tamanhoHora, &resto, &n)) return nullptr;
    const char* p = resto;
    const char* fim = resto + n;
    // The prefix test runs first, so there is at least one character before fim to look at.
    if (!comeca(p, n, "TEST[") || fim[-1] != ']') return nullptr;
    p += 5;
    fim--;  // the message's closing bracket
    const char *teste, *numero, *acao, *resultado;
    size_t tTeste, tNumero, tAcao, tResultado;
    int valorNumero, valorResultado;
    // The order is essential, as each call continues where the previous one left p. After the
    // fourth, p stands at the start of the message.
    if (!lerCampoAte(&p, fim, "] NUMBER[", &teste, &tTeste) || !lerCampoAte(&p, fim, "] ACTION[", &numero, &tNumero) ||
        !lerCampoAte(&p, fim, "] RESULT[ ", &acao, &tAcao) ||
        !lerCampoAte(&p, fim, "] MESSAGE[", &resultado, &tResultado) || !lerInteiro(numero, tNumero, &valorNumero) ||
        !lerInteiro(resultado, tResultado, &valorResultado))
        return nullptr;
    cJSON* check = cJSON_CreateObject();
    cJSON_AddItemToObject(check, "hora", textoJson(entrada, tamanhoHora));
    cJSON_AddItemToObject(check, "teste", textoJson(teste, tTeste));
    cJSON_AddNumberToObject(check, "numero", valorNumero);
    cJSON_AddItemToObject(check, "acao", textoJson(acao, tAcao));
    cJSON_AddNumberToObject(check, "resultado", valorResultado);
    // Everything up to the final bracket is the message, so brackets and line feeds inside it are
    // kept.
    cJSON_AddItemToObject(check, "mensagem", textoJson(p, (size_t)(fim - p)));
    // A failed check's user message is the one of its check number.
    const char* usuario = valorNumero >= 0 && valorNumero < 8 ? mensagensUsuario[valorNumero] : nullptr;
    cJSON_AddItemToObject(check, "mensagemUsuario", usuario ? cJSON_CreateString(usuario) : cJSON_CreateNull());
    return check;
}

// The text is not terminated; tamanho alone marks its end. One buffer serves all entries in turn.
struct EntradaDiag {
    char* texto;
    size_t tamanho;
    size_t capacidade;
};

static int acrescentar(EntradaDiag* e, const char* texto, size_t tamanho) {
    if (e->tamanho + tamanho + 1 > e->capacidade) {
        // Asks for twice what is needed, so a long message does not reallocate for every line: 100
        // characters into an empty buffer request 202 bytes.
        size_t nova = (e->tamanho + tamanho + 1) * 2;
        char* maior = (char*)platRealloc(e->texto, nova);
        if (!maior) return 0;
        e->texto = maior;
        e->capacidade = nova;
    }
    memcpy(e->texto + e->tamanho, texto, tamanho);
    e->tamanho += tamanho;
    return 1;
}

// Limits only the sample of texts in the summary, not the count of unrecognised entries.
static const int MAXIMO_NAO_RECONHECIDAS = 20;

static void fecharEntrada(EntradaDiag* e, cJSON* checks, cJSON* naoReconhecidas) {
    // Makes the call before the first entry, and the one after an empty log, harmless.
    if (e->tamanho == 0) return;
    cJSON* check = checkDaLinhaDiag(e->texto, e->tamanho);
    if (check) cJSON_AddItemToArray(checks, check);
    else if (cJSON_GetArraySize(naoReconhecidas) < MAXIMO_NAO_RECONHECIDAS)
        cJSON_AddItemToArray(naoReconhecidas, textoJson(e->texto, e->tamanho));
    // Only the length is reset, so the next entry reuses the memory.
    e->tamanho = 0;
}

cJSON* resumirLogDiag(LeitorLinhas* leitor) {
    cJSON* resumo = cJSON_CreateObject();
    cJSON* checks = cJSON_CreateArray();
    cJSON* naoReconhecidas = cJSON_CreateArray();
    EntradaDiag entrada = {};
    int64_t linhas = 0, entradas = 0;
    const char* linha;
    size_t tamanho;
    while (proximaLinha(leitor, &linha, &tamanho)) {
        linhas++;
        // Leading blank lines count as lines but open no entry; once an entry is open, a blank
        // line is part of its message.
        if (tamanho == 0 && entrada.tamanho == 0) continue;
        size_t tamanhoHora, n;
        const char* mensagem;
        // Every diag line starts with its timestamp; a line without one continues the
        // message of the line before.
        int64_t ordinal;
        int nova = separarHora(linha, tamanho, &tamanhoHora, &mensagem, &n) &&
                   (ordinalHoraLog(linha, tamanhoHora, &ordinal) || igual(linha, tamanhoHora, "(null)"));
        // The very first text opens an entry even without a timestamp, so it is counted as
        // unrecognised instead of being lost.
        if (nova || entrada.tamanho == 0) {
            fecharEntrada(&entrada, checks, naoReconhecidas);
            entradas++;
        } else {
            acrescentar(&entrada, "\n", 1);
        }
        acrescentar(&entrada, linha, tamanho);
    }
    fecharEntrada(&entrada, checks, naoReconhecidas);
    if (entrada.texto) platFree(entrada.texto);
    cJSON_AddNumberToObject(resumo, "linhas", (double)linhas);
    // Derived from the totals, not from the list: 30 entries with 5 checks give 25, though at most
    // 20 texts are shown.
    cJSON_AddNumberToObject(resumo, "naoReconhecidas", (double)(entradas - cJSON_GetArraySize(checks)));
    cJSON_AddItemToObject(resumo, "linhasNaoReconhecidas", naoReconhecidas);
    cJSON_AddItemToObject(resumo, "checksFalhos", checks);
    return resumo;
}
