/*
 * Turns the outcomes of a check's validations into one result record and keeps or hands on that
 * record. An outcome is created in the outcome store, filled through desfecho, and then read by
 * the fold, which joins the texts of failures and successes separately and builds a Base64 message
 * from one of them. resultResolve then gives the record to the reporter or to the result store.
 * The stores, their counts and the last-result flag are plain globals with no lock, so only one
 * thread may use them at a time. limparArraysGlobais ends the life of everything stored, and
 * pointers taken from the stores are dead after it.
 */
#include "platform/plataforma.h"

#include "log/log.h"
#include "log/memoria.h"
#include "log/textos.h"
#include "resultados/causas.h"
#include "resultados/resultados.h"

// Indexed by IndiceTeste, so the order must match that enum.
const char* const nomesTestes[8] = {"chk_syslog", "chk_tls", "chk_ws",  "chk_cfg",
                                    "srv_tls",    "upd_tls", "srv_end", "tst_end"};

// Indexed by IndiceAcao; entry 12 (ACAO_VAZIA) is an empty name, not a gap.
const char* const nomesAcoes[14] = {"stt",    "reg_key",  "files", "silent_test", "silent_comfirm",
                                    "postws", "wsresult", "psk",   "crypto",      "8h",
                                    "2h",     "30m",      "",      "html_check"};

// Prefixes indexed by CodigoResultado. Entries 1, 8 and 15 are empty, so an outcome with
// RESULT_FAILED or RESULT_VALID_NOTE shows its own text alone. A new code needs its entry here and
// a wider bound in the fold, which accepts codes only up to RESULT_INVALID.
const char* const textosResultado[17] = {
    "Internal error: ",
    "",
    "Path not found ",
    "API returned 400: ",
    "Memory allocation failed: ",
    "Unexpected value: ",
    "Registry key not found: ",
    "File not found: ",
    "",
    "Validation successful. Value found: ",
    "API error: ",
    "INVALID TIME ",
    "JSON field not found: ",
    "Result not 0:",
    "Request failed",
    "",
    "INVALID  ",
};

// 1000 entries indexed by indiceMensagem; 8 to 998 hold no text and are never selected.
struct TabelaMensagensUsuario {
    const char* textos[1000];
    // Value-initialising textos leaves each entry not assigned below NULL, and constexpr lets the
    // whole table be built at compile time.
    constexpr TabelaMensagensUsuario() : textos{} {
        textos[TESTE_CHK_SYSLOG] = "";
        textos[TESTE_CHK_TLS] = "Falha na validação do ambiente TLS.";
        textos[TESTE_CHK_WS] = "Erro ao conectar com o webservice. Favor verificar liberações de firewall ou proxy.";
        textos[TESTE_CHK_CFG] =
            "Os arquivos de configuração não estão íntegros. Verifique se um proxy, firewall ou antivírus não alterou o arquivo.";
        textos[TESTE_SRV_TLS] = "Baixas taxas de conexão com os servidores. Favor verificar liberações de firewall ou proxy.";
        textos[TESTE_UPD_TLS] = "Um antivírus pode ter bloqueado ou alterado as informações do request.";
        textos[TESTE_SRV_END] = "Baixas taxas de troca com os servidores. Favor verificar liberações de firewall ou proxy.";
        textos[TESTE_TST_END] = "";
        textos[INDICE_MENSAGEM_VALIDO] = "VALIDO";
    }
};
static constexpr TabelaMensagensUsuario tabelaMensagensUsuario;
// A reference to the array inside the table, so callers index it directly and its size of 1000
// stays part of the type.
const char* const (&mensagensUsuario)[1000] = tabelaMensagensUsuario.textos;

TestResultInfo* globalTestResultInfoArray[GLOBAL_TEST_RESULT_INFO_COUNT];
int globalTestResultInfoArrayCount = 0;
StructDeResultadoValidacao* globalStructDeResultadoValidacaoArray[GLOBAL_STRUCT_DE_RESULTADO_VALIDACAO_COUNT];
int globalStructDeResultadoValidacaoArrayCount = 0;

// A new outcome starts as an internal error, so a validation that returns it unfilled fails its
// check instead of passing it.
StructDeResultadoValidacao* addStructDeResultadoValidacaoToGlobalArray() {
    StructDeResultadoValidacao* resultado = (StructDeResultadoValidacao*)logME(sizeof(StructDeResultadoValidacao));
    if (!resultado) return nullptr;
    resultado->valido = 0;
    resultado->codigo = RESULT_INTERNAL_ERROR;
    resultado->causa = nullptr;
    resultado->textoCausa = nullptr;
    resultado->itemCausa = nullptr;
    resultado->evidenciaCausa = nullptr;
    resultado->texto = mallocString("");
    if (globalStructDeResultadoValidacaoArrayCount < GLOBAL_STRUCT_DE_RESULTADO_VALIDACAO_COUNT) {
        globalStructDeResultadoValidacaoArray[globalStructDeResultadoValidacaoArrayCount++] = resultado;
    } else {
        logData(NIVEL_ERROR, "addStructDeResultadoValidacaoToGlobalArray", 266,
                "GLOBAL_STRUCT_DE_RESULTADO_VALIDACAO_COUNT full.");
    }
    return resultado;
}

// The old text is released before the new one is stored, so novo must be a separate heap block,
// never the outcome's current text.
void trocarTexto(StructDeResultadoValidacao* resultado, char* novo) {
    free_s(resultado->texto);
    resultado->texto = novo;
}

StructDeResultadoValidacao* desfecho(StructDeResultadoValidacao* resultado, int32_t valido, const char* texto,
                                     int32_t codigo) {
    // The copy is made before trocarTexto releases the old text, so texto may point at the
    // outcome's own text.
    trocarTexto(resultado, mallocString(texto));
    resultado->valido = valido;
    resultado->codigo = codigo;
    return resultado;
}

StructRequisicao* criarStructRequisicao() {
    StructRequisicao* requisicao = (StructRequisicao*)logME(sizeof(StructRequisicao));
    if (!requisicao) return nullptr;
    // Zeroing gives NULL url and json and port 0, so a half-filled request can be told from a
    // complete one.
    memset(requisicao, 0, sizeof *requisicao);
    return requisicao;
}

// Takes mensagem over only when it succeeds: on NULL the caller still owns it and must release it.
// Both indices must be valid, since they are used on the name tables unchecked.
TestResultInfo* criarTestResultInfo(int32_t indiceTeste, int32_t indiceAcao, int32_t resultado, char* mensagem) {
    TestResultInfo* info = (TestResultInfo*)logME(sizeof(TestResultInfo));
    if (!info) return nullptr;
    info->indiceTeste = indiceTeste;
    info->resultado = resultado;
    info->nomeTeste = nomesTestes[indiceTeste];
    info->nomeAcao = nomesAcoes[indiceAcao];
    info->mensagem = nullptr;
    size_t tamanho = mensagem ? strlen(mensagem) : 0;
    // Base64 writes 4 characters for each 3 bytes begun, plus the NUL: 5 bytes give (7 / 3) * 4 +
    // 1 = 9.
    char* codificada = (char*)logME(((tamanho + 2) / 3) * 4 + 1);
    if (codificada) {
        base64Encode((const unsigned char*)(mensagem ? mensagem : ""), tamanho, codificada);
        info->mensagem = codificada;
    }
    // The message was taken over: without its Base64 form it has no further use.
    free_s(mensagem);
    // Starts as a passed check; the fold overwrites falhou and indiceMensagem when a validation
    // failed.
    info->falhou = 0;
    info->indiceMensagem = INDICE_MENSAGEM_VALIDO;
    info->causa = nullptr;
    info->textoCausa = nullptr;
    return info;
}

// Appends prefix, outcome text and separator to destino: "File not found: " with "a.txt" adds
// "File not found: a.txt . ". destino must be NUL-ended and TAMANHO_MENSAGEM_CHECK bytes long,
// because the room left is worked out from that constant and not passed in.
void concatResultado(char* destino, const char* textoResultado, const char* textoValidacao) {
    char* rascunho = (char*)logME(TAMANHO_TEXTO_DOBRA);
    if (!rascunho) return;
    if (concat_strings(rascunho, TAMANHO_TEXTO_DOBRA, 3, textoResultado, textoValidacao ? textoValidacao : "", " . ")) {
        // A message stops at its buffer: what does not fit is cut, never written past it.
        size_t usado = strlen(destino);
        // One byte is held back for the NUL: with 49990 characters used, 50000 - 1 - 49990 leaves
        // room for 9.
        size_t livre = TAMANHO_MENSAGEM_CHECK - 1 - usado;
        size_t n = strlen(rascunho);
        if (n > livre) n = livre;
        memcpy(destino + usado, rascunho, n);
        destino[usado + n] = '\0';
    }
    free_s(rascunho);
}

// Takes over realizados and its list and releases them on every path, so the caller must not touch
// them afterwards. The outcomes the list points to are not released here: they belong to the
// outcome store.
TestResultInfo* structTestRealizadosToTestResultInfo(StructTestRealizados* realizados) {
    const char* F = "structTestRealizadosToTestResultInfo";
    logData(NIVEL_INFO, F, 172, "iniciando a funcao structTestRealizadosToTestResultInfo()");
    if (!realizados) {
        logData(NIVEL_ERROR, F, 176, "StructTestRealizados é nula");
        logData(NIVEL_ERROR, F, 177, "retornando null");
        return nullptr;
    }
    if (!realizados->listaDeValidacoesExecutadas) {
        logData(NIVEL_ERROR, F, 183, "listaDeValidacoesExecutadas é nula");
        logData(NIVEL_ERROR, F, 184, "retornando null");
        free_s(realizados);
        return nullptr;
    }
    // Zeroed memory makes both buffers empty strings, which concatResultado needs to find where to
    // append.
    char* falha = (char*)platCalloc(TAMANHO_MENSAGEM_CHECK, 1);
    char* sucesso = (char*)platCalloc(TAMANHO_MENSAGEM_CHECK, 1);
    if (!falha || !sucesso) {
        logFalhaDeAlocacao();
        if (falha) free_s(falha);
        if (sucesso) free_s(sucesso);
        free_s(realizados->listaDeValidacoesExecutadas);
        free_s(realizados);
        return nullptr;
    }
    int falhas = 0;
    // With several failures the last one's valido becomes the check's number, while the message
    // carries the texts of them all.
    int32_t validoDaUltimaFalha = 0;
    for (int32_t i = 0; i < realizados->quantidade; i++) {
        StructDeResultadoValidacao* r = realizados->listaDeValidacoesExecutadas[i].resultado;
        if (!r) {
            // A validation that produced nothing must never pass the check.
            concatResultado(falha, textosResultado[RESULT_INTERNAL_ERROR], "");
            falhas++;
            validoDaUltimaFalha = 0;
            continue;
        }
        // A plain valid outcome adds no text; only the two success codes below leave a note.
        if (r->codigo == RESULT_VALID) continue;
        if (r->codigo == RESULT_VALIDATION_SUCCESSFUL || r->codigo == RESULT_VALID_NOTE) {
            concatResultado(sucesso, textosResultado[r->codigo], r->texto);
            continue;
        }
        // A code outside the table, such as 17 or -1, reads as an internal error and still counts
        // as a failure.
        const char* textoCodigo =
            r->codigo >= 0 && r->codigo <= RESULT_INVALID ? textosResultado[r->codigo] : textosResultado[0];
        concatResultado(falha, textoCodigo, r->texto);
        falhas++;
        validoDaUltimaFalha = r->valido;
    }
    TestResultInfo* info;
    if (falhas > 0) {
        // Logged before the record is made, because criarTestResultInfo releases the plain text.
        logMain("%s", falha);
        info = criarTestResultInfo(realizados->indiceTeste, realizados->indiceAcao, validoDaUltimaFalha, falha);
        if (info) {
            info->falhou = 1;
            info->indiceMensagem = realizados->indiceTeste;
        } else {
            free_s(falha);
        }
        logMain("%s", mensagensUsuario[realizados->indiceTeste]);
        // Why it failed, right under what the user is told.
        char* textoCausa = (char*)platCalloc(TAMANHO_TEXTO_CAUSA, 1);
        char* evidencia = (char*)platCalloc(TAMANHO_EVIDENCIA_CAUSA, 1);
        if (textoCausa && evidencia) {
            // The cause is worked out from the validation list, so this has to come before the
            // list is released at the end.
            const char* causa = causaDoCheck(realizados, textoCausa, evidencia);
            registrarCausa(causa, textoCausa, evidencia);
            if (info) {
                info->causa = causa;
                info->textoCausa = textoCausa;
                // The record now owns the text; clearing the pointer keeps the release below from
                // freeing it a second time. The evidence stays here and is released once logged.
                textoCausa = nullptr;
            }
        } else {
            logFalhaDeAlocacao();
        }
        if (textoCausa) free_s(textoCausa);
        if (evidencia) free_s(evidencia);
        free_s(sucesso);
    } else {
        // Each appended note ends in " . " and so has at least 3 characters; a shorter text means
        // no validation left a note.
        if (strlen(sucesso) < 2) concat_strings(sucesso, 16383, 1, "validated");
        logMain("%s", sucesso);
        // A passed check takes its number from its first outcome, so the list must hold at least
        // one entry.
        StructDeResultadoValidacao* primeiro = realizados->listaDeValidacoesExecutadas[0].resultado;
        info = criarTestResultInfo(realizados->indiceTeste, realizados->indiceAcao, primeiro ? primeiro->valido : 0,
                                   sucesso);
        if (!info) free_s(sucesso);
        free_s(falha);
    }
    logMain("FINALIZANDO TESTE: %s  ACTION: %s", nomesTestes[realizados->indiceTeste],
            nomesAcoes[realizados->indiceAcao]);
    free_s(realizados->listaDeValidacoesExecutadas);
    free_s(realizados);
    return info;
}

static RelatorDeResultados relatorDeResultados = nullptr;
static int ultimoValido = 1;

void definirRelatorDeResultados(RelatorDeResultados relator) { relatorDeResultados = relator; }

int ultimoResultadoValido() { return ultimoValido; }

void esquecerUltimoResultado() { ultimoValido = 1; }

void resultResolve(TestResultInfo* resultado) {
    if (!resultado) {
        logData(NIVEL_WARNING, "resultResolve", 96, "teste result info nulo");
        return;
    }
    // Taken before the reporter releases the result.
    ultimoValido = resultado->falhou == 0 ? 1 : 0;
    // A reporter owns the result from here on, so it is neither stored nor read again.
    if (relatorDeResultados) {
        relatorDeResultados(resultado);
        return;
    }
    if (resultado->falhou == 1) {
        const char* base64 = resultado->mensagem ? resultado->mensagem : "";
        // The record keeps only the Base64 form, so the diag line needs it decoded into a
        // temporary text.
        char* mensagem = base64Decode(base64, strlen(base64), nullptr);
        logDiag("TEST[%-10s] NUMBER[%-1d] ACTION[%-15s] RESULT[ %-3d] MESSAGE[%s]", resultado->nomeTeste,
                resultado->indiceTeste, resultado->nomeAcao, resultado->resultado, mensagem ? mensagem : "(null)");
        free_s(mensagem);
    }
    // Comes after the diag line because a full store releases the result at once.
    addTestResultInfoToGlobalArray(resultado);
}

// The names and causa point at constants and are left alone; only the message, the cause text and
// the record are heap blocks.
void liberarTestResultInfo(TestResultInfo* resultado) {
    free_s(resultado->mensagem);
    if (resultado->textoCausa) free_s(resultado->textoCausa);
    free_s(resultado);
}

// Takes the result over in either case, so the caller must not use it after the call.
void addTestResultInfoToGlobalArray(TestResultInfo* resultado) {
    if (globalTestResultInfoArrayCount < GLOBAL_TEST_RESULT_INFO_COUNT) {
        globalTestResultInfoArray[globalTestResultInfoArrayCount++] = resultado;
        return;
    }
    logData(NIVEL_ERROR, "addTestResultInfoToGlobalArray", 88, "Global test result array is full.");
    // A refused result has no owner left: release it rather than lose it.
    liberarTestResultInfo(resultado);
}

// Empties both stores so that the next run fills them from index 0. Results hold no pointer to
// outcomes, so the two loops do not depend on each other.
void limparArraysGlobais() {
    for (int i = 0; i < globalStructDeResultadoValidacaoArrayCount; i++) {
        // The texts go before the record that holds their pointers.
        free_s(globalStructDeResultadoValidacaoArray[i]->texto);
        liberarCausa(globalStructDeResultadoValidacaoArray[i]);
        free_s(globalStructDeResultadoValidacaoArray[i]);
        globalStructDeResultadoValidacaoArray[i] = nullptr;
    }
    globalStructDeResultadoValidacaoArrayCount = 0;
    for (int i = 0; i < globalTestResultInfoArrayCount; i++) {
        liberarTestResultInfo(globalTestResultInfoArray[i]);
        globalTestResultInfoArray[i] = nullptr;
    }
    globalTestResultInfoArrayCount = 0;
}
