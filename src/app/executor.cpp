/*
 * Drives the checks: one loop runs a table of entries in order, publishing progress before each
 * and logging its time after. The two test runs differ in their table, in whether a failure stops
 * them and in the silent one's end record. Both modes call gerarFiles last, once the checks are
 * over.
 */
#include "platform/plataforma.h"

#include "app/executor.h"
#include "app/listas.h"
#include "bundle/pacote.h"
#include "log/log.h"
#include "log/memoria.h"
#include "relato/syslog.h"
#include "resultados/progresso.h"
#include "resultados/resultados.h"

void testEnd() {
    TestResultInfo* fim = criarTestResultInfo(TESTE_TST_END, ACAO_VAZIA, 1, mallocString(""));
    logData(NIVEL_INFO, "testEnd", 366, "iniciando sleep do tst end");
    platDormirMs(2000);
    syslog(fim);
}

void executarLista(const EntradaDaLista* lista, int quantidade, bool pararNaFalha) {
    // Only what this list's checks hand over decides where it stops.
    esquecerUltimoResultado();
    for (int i = 0; i < quantidade; i++) {
        // Looked at before each entry: when the third one fails, the loop breaks at i = 3 and the
        // fourth never starts.
        if (pararNaFalha && !ultimoResultadoValido()) break;
        publicarProgresso(i + 1, lista[i].indiceTeste, lista[i].indiceAcao);
        int64_t inicio = platRelogioMs();
        lista[i].teste();
        logMain("Tempo do teste unitario: %f segundos", (double)(platRelogioMs() - inicio) / 1000.0);
    }
}

static void registrarTempoTotal(int64_t inicio) {
    logMain("Tempo total de execucao dos testes: %f segundos", (double)(platRelogioMs() - inicio) / 1000.0);
}

void executarTestesInterativos() {
    int64_t inicio = platRelogioMs();
    executarLista(testesInterativo, quantidadeTestesInterativo, true);
    registrarTempoTotal(inicio);
}

void executarTestesSilentes() {
    int64_t inicio = platRelogioMs();
    // The results leave as datagrams as they come: a failure does not end the run.
    executarLista(testesSilente, quantidadeTestesSilente, false);
    // Comes after the whole list, even when some of its checks failed.
    testEnd();
    registrarTempoTotal(inicio);
}

void executarModoSilente() {
    executarTestesSilentes();
    gerarFiles();
}

void executarModoInterativo() {
    executarTestesInterativos();
    gerarFiles();
}
