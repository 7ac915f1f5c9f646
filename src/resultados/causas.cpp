#include "platform/plataforma.h"

#include "log/log.h"
#include "log/memoria.h"
#include "resultados/causas.h"

static char* formatarCausa(size_t tamanho, const char* formato, va_list args) {
    char* texto = (char*)logME(tamanho);
    if (texto) vsnprintf(texto, tamanho, formato, args);
    return texto;
}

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
    liberarCausa(resultado);
    va_list args;
    va_start(args, formato);
    resultado->textoCausa = formatarCausa(TAMANHO_TEXTO_CAUSA, formato, args);
    va_end(args);
    resultado->causa = codigo;
    if (evidencia) resultado->evidenciaCausa = mallocString(evidencia);
}

void definirCausaDeItem(StructDeResultadoValidacao* resultado, const char* codigo, const char* prefixo,
                        const char* item) {
    if (!resultado) return;
    liberarCausa(resultado);
    resultado->causa = codigo;
    resultado->textoCausa = mallocString(prefixo);
    resultado->itemCausa = mallocString(item);
}

// Appends texto to destino (capacidade bytes with its NUL), cut where it must be.
static void juntar(char* destino, size_t capacidade, const char* texto) {
    size_t usado = strlen(destino);
    if (usado + 1 >= capacidade) return;
    snprintf(destino + usado, capacidade - usado, "%s", texto);
}

static bool falhou(const StructDeResultadoValidacao* r) {
    return !r || (r->codigo != RESULT_VALID && r->codigo != RESULT_VALIDATION_SUCCESSFUL &&
                  r->codigo != RESULT_VALID_NOTE);
}

const char* causaDoCheck(const StructTestRealizados* realizados, char* texto, char* evidencia) {
    texto[0] = '\0';
    evidencia[0] = '\0';
    const StructDeResultadoValidacao* primeira = nullptr;
    for (int32_t i = 0; realizados && realizados->listaDeValidacoesExecutadas && i < realizados->quantidade; i++) {
        const StructDeResultadoValidacao* r = realizados->listaDeValidacoesExecutadas[i].resultado;
        if (!falhou(r) || !r || !r->causa) continue;
        if (!primeira) {
            primeira = r;
            juntar(texto, TAMANHO_TEXTO_CAUSA, r->textoCausa ? r->textoCausa : "");
            if (r->evidenciaCausa) juntar(evidencia, TAMANHO_EVIDENCIA_CAUSA, r->evidenciaCausa);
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
    logMain("Causa provável (%s): %s", codigo, texto);
    logData(NIVEL_INFO, "registrarCausa", 1, "Causa provável (%s): %s", codigo, texto);
    logData(NIVEL_INFO, "registrarCausa", 2, "Evidência: %s", evidencia && *evidencia ? evidencia : "(nenhuma)");
}
