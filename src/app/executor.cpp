#include "platform/plataforma.h"

#include "app/estado.h"
#include "app/executor.h"
#include "app/listas.h"
#include "bundle/pacote.h"
#include "log/log.h"
#include "log/memoria.h"
#include "relato/syslog.h"
#include "resultados/progresso.h"

StructValidacaoExecutada* getStructTransporte(StructDeValidacao* descritores, int32_t quantidade) {
    if (quantidade < 0 || (size_t)quantidade > SIZE_MAX / sizeof(StructValidacaoExecutada)) return nullptr;
    StructValidacaoExecutada* lista =
        (StructValidacaoExecutada*)logME(sizeof(StructValidacaoExecutada) * (size_t)quantidade);
    if (!lista) return nullptr;
    for (int32_t i = 0; i < quantidade; i++) {
        StructDeResultadoValidacao* resultado = descritores[i].validar(descritores[i]);
        if (!resultado)
            logData(NIVEL_ERROR, "getStructTransporte", 71, " funcao retornou StructDeResultadoValidacao sendo nula ");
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
    realizados->listaDeValidacoesExecutadas = getStructTransporte(descritores, quantidade);
    if (!realizados->listaDeValidacoesExecutadas)
        logData(NIVEL_ERROR, "realizarTestes", 117, "falha ao recuperar o ponteiro da getStructTransporte");
    return realizados;
}

void executarCheck(int32_t indiceTeste, int32_t indiceAcao, StructDeValidacao* descritores, int32_t quantidade) {
    StructTestRealizados* realizados = realizarTestes(indiceTeste, indiceAcao, descritores, quantidade);
    resultResolve(structTestRealizadosToTestResultInfo(realizados));
}

int ultimoResultadoValido() {
    if (globalTestResultInfoArrayCount == 0) return 1;
    return globalTestResultInfoArray[globalTestResultInfoArrayCount - 1]->falhou == 0 ? 1 : 0;
}

void testEnd() {
    TestResultInfo* fim = criarTestResultInfo(TESTE_TST_END, ACAO_VAZIA, 1, mallocString(""));
    logData(NIVEL_INFO, "testEnd", 366, "iniciando sleep do tst end");
    platDormirMs(2000);
    syslog(fim);
}

void executarLista(const EntradaDaLista* lista, int quantidade) {
    for (int i = 0; i < quantidade; i++) {
        if (!ultimoResultadoValido()) break;
        publicarProgresso(i + 1, lista[i].indiceTeste, lista[i].indiceAcao);
        int64_t inicio = platRelogioMs();
        lista[i].teste();
        logMain("Tempo do teste unitario: %f segundos", (double)(platRelogioMs() - inicio) / 1000.0);
    }
}

void executarTestes() {
    int64_t inicio = platRelogioMs();
    if (modoSilente) {
        executarLista(testesSilente, quantidadeTestesSilente);
        testEnd();
    } else {
        executarLista(testesInterativo, quantidadeTestesInterativo);
    }
    logMain("Tempo total de execucao dos testes: %f segundos", (double)(platRelogioMs() - inicio) / 1000.0);
}

void executarModoSilente() {
    executarTestes();
    gerarFiles();
}
