/*
 * Runs the validations of one check in array order and passes their outcomes on as one result.
 * executarCheck calls realizarTestes, which logs the start and has getStructTransporte call each
 * descriptor's validar; the filled structure is then converted and handed to resultResolve.
 */
#include "platform/plataforma.h"

#include "log/log.h"
#include "log/memoria.h"
#include "resultados/execucao_check.h"

StructValidacaoExecutada* getStructTransporte(StructDeValidacao* descritores, int32_t quantidade) {
    // Tested before the multiplication below, so the byte count cannot wrap around to a short
    // list.
    if (quantidade < 0 || (size_t)quantidade > SIZE_MAX / sizeof(StructValidacaoExecutada)) return nullptr;
    StructValidacaoExecutada* lista =
        (StructValidacaoExecutada*)logME(sizeof(StructValidacaoExecutada) * (size_t)quantidade);
    if (!lista) return nullptr;
    for (int32_t i = 0; i < quantidade; i++) {
        StructDeResultadoValidacao* resultado = descritores[i].validar(descritores[i]);
        if (!resultado)
            logData(NIVEL_ERROR, "getStructTransporte", 71, " funcao retornou StructDeResultadoValidacao sendo nula ");
        // The entry points into the caller's array, which must outlive the list. A NULL outcome is
        // stored too, so entry i still matches descriptor i.
        lista[i].descritor = &descritores[i];
        lista[i].resultado = resultado;
    }
    return lista;
}

StructTestRealizados* realizarTestes(int32_t indiceTeste, int32_t indiceAcao, StructDeValidacao* descritores,
                                     int32_t quantidade) {
    logMain("INICIANDO TESTE: %s  ACTION: %s", nomesTestes[indiceTeste], nomesAcoes[indiceAcao]);
    StructTestRealizados* realizados = (StructTestRealizados*)logME(sizeof(StructTestRealizados));
    if (!realizados) return nullptr;
    realizados->indiceTeste = indiceTeste;
    realizados->indiceAcao = indiceAcao;
    realizados->quantidade = quantidade;
    // quantidade keeps its value even when this is NULL, so readers must test the list before
    // looping, as causaDoCheck does.
    realizados->listaDeValidacoesExecutadas = getStructTransporte(descritores, quantidade);
    if (!realizados->listaDeValidacoesExecutadas)
        logData(NIVEL_ERROR, "realizarTestes", 117, "falha ao recuperar o ponteiro da getStructTransporte");
    return realizados;
}

void executarCheck(int32_t indiceTeste, int32_t indiceAcao, StructDeValidacao* descritores, int32_t quantidade) {
    StructTestRealizados* realizados = realizarTestes(indiceTeste, indiceAcao, descritores, quantidade);
    resultResolve(structTestRealizadosToTestResultInfo(realizados));
}
