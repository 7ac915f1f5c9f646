/*
 * Attaches a likely cause to a validation outcome and later folds the causes of one check into a
 * single code, text and evidence. definirCausa and definirCausaDeItem store escaped heap copies in
 * the outcome; causaDoCheck then reads them from the executed list into the caller's buffers, and
 * registrarCausa writes a cause to the main and data logs. The code itself is kept as a borrowed
 * pointer, so it must outlive the outcome, as the constants in causas.h do.
 */
#include "platform/plataforma.h"

#include "log/escapar.h"
#include "log/log.h"
#include "log/memoria.h"
#include "resultados/causas.h"

// A cause carries what the run saw (a page, a header, a library's text, a file name):
// kept escaped, so that it is valid UTF-8 on one line wherever it is shown.
static char* escaparCausa(const char* texto, size_t capacidade) {
    char* escapado = (char*)logME(capacidade);
    if (escapado) escaparTexto(texto, strlen(texto), escapado, capacidade);
    return escapado;
}

// The formatted text is cut at 1023 bytes before escaping, whatever tamanho is; tamanho limits
// only the escaped copy, which is NULL when logME fails.
static char* formatarCausa(size_t tamanho, const char* formato, va_list args) {
    char bruto[TAMANHO_TEXTO_CAUSA];
    vsnprintf(bruto, sizeof bruto, formato, args);
    return escaparCausa(bruto, tamanho);
}

// The pointers are cleared after the release, so a second call frees nothing twice; causa is not
// freed because it is borrowed.
void liberarCausa(StructDeResultadoValidacao* resultado) {
    if (!resultado) return;
    if (resultado->textoCausa) free_s(resultado->textoCausa);
    if (resultado->itemCausa) free_s(resultado->itemCausa);
    if (resultado->evidenciaCausa) free_s(resultado->evidenciaCausa);
    resultado->causa = nullptr;
    resultado->textoCausa = nullptr;
    resultado->itemCausa = nullptr;
    resultado->evidenciaCausa = nullptr;
}

void definirCausa(StructDeResultadoValidacao* resultado, const char* codigo, const char* evidencia,
                  const char* formato, ...) {
    if (!resultado) return;
    // The earlier cause goes first, so neither evidencia nor the format arguments may point into
    // this outcome's own cause texts.
    liberarCausa(resultado);
    va_list args;
    va_start(args, formato);
    resultado->textoCausa = formatarCausa(TAMANHO_TEXTO_CAUSA, formato, args);
    va_end(args);
    resultado->causa = codigo;
    if (evidencia) resultado->evidenciaCausa = escaparCausa(evidencia, TAMANHO_EVIDENCIA_CAUSA);
}

void definirCausaDeItem(StructDeResultadoValidacao* resultado, const char* codigo, const char* prefixo,
                        const char* item) {
    if (!resultado) return;
    liberarCausa(resultado);
    resultado->causa = codigo;
    resultado->textoCausa = escaparCausa(prefixo, TAMANHO_TEXTO_CAUSA);
    resultado->itemCausa = escaparCausa(item, TAMANHO_TEXTO_CAUSA);
}

// Appends texto to destino (capacidade bytes with its NUL), cut where it must be but
// never inside an escape or a UTF-8 sequence.
static void juntar(char* destino, size_t capacidade, const char* texto) {
    size_t usado = strlen(destino);
    // With 1023 of 1024 bytes used only the NUL fits, so the text stays as it is.
    if (usado + 1 >= capacidade) return;
    escaparTexto(texto, strlen(texto), destino + usado, capacidade - usado);
}

static bool falhou(const StructDeResultadoValidacao* r) {
    return !r || (r->codigo != RESULT_VALID && r->codigo != RESULT_VALIDATION_SUCCESSFUL &&
                  r->codigo != RESULT_VALID_NOTE);
}

const char* causaDoCheck(const StructTestRealizados* realizados, char* texto, char* evidencia) {
    texto[0] = '\0';
    evidencia[0] = '\0';
    const StructDeResultadoValidacao* primeira = nullptr;
    // A NULL run or a NULL list skips the loop and ends in the internal-error fallback below.
    for (int32_t i = 0; realizados && realizados->listaDeValidacoesExecutadas && i < realizados->quantidade; i++) {
        const StructDeResultadoValidacao* r = realizados->listaDeValidacoesExecutadas[i].resultado;
        // falhou counts a NULL outcome as failed, so r is tested again before its causa is read.
        if (!falhou(r) || !r || !r->causa) continue;
        if (!primeira) {
            primeira = r;
            juntar(texto, TAMANHO_TEXTO_CAUSA, r->textoCausa ? r->textoCausa : "");
            if (r->evidenciaCausa) juntar(evidencia, TAMANHO_EVIDENCIA_CAUSA, r->evidenciaCausa);
            // No separator is added here, so the prefix must bring its own: "faltam: " with items
            // a and b ends as "faltam: a, b".
            if (r->itemCausa) juntar(texto, TAMANHO_TEXTO_CAUSA, r->itemCausa);
            continue;
        }
        // The other items of a listing cause join the first.
        if (primeira->itemCausa && r->itemCausa && strcmp(r->causa, primeira->causa) == 0) {
            juntar(texto, TAMANHO_TEXTO_CAUSA, ", ");
            juntar(texto, TAMANHO_TEXTO_CAUSA, r->itemCausa);
        }
    }
    if (primeira) return primeira->causa;
    snprintf(texto, TAMANHO_TEXTO_CAUSA, "o programa não pôde concluir esta verificação (veja o log de dados)");
    return CAUSA_ERRO_INTERNO;
}

void registrarCausa(const char* codigo, const char* texto, const char* evidencia) {
    // The data log keeps any byte; the cause is told there as it is everywhere else.
    char textoEscapado[TAMANHO_TEXTO_CAUSA];
    char evidenciaEscapada[TAMANHO_EVIDENCIA_CAUSA];
    const char* t = texto ? texto : "";
    const char* e = evidencia && *evidencia ? evidencia : "(nenhuma)";
    escaparTexto(t, strlen(t), textoEscapado, sizeof textoEscapado);
    escaparTexto(e, strlen(e), evidenciaEscapada, sizeof evidenciaEscapada);
    logMain("Causa provável (%s): %s", codigo, textoEscapado);
    logData(NIVEL_INFO, "registrarCausa", 1, "Causa provável (%s): %s", codigo, textoEscapado);
    logData(NIVEL_INFO, "registrarCausa", 2, "Evidência: %s", evidenciaEscapada);
}
