#include "platform/plataforma.h"

#include "app/configuracao_programa.h"
#include "app/entrada.h"
#include "app/estado.h"
#include "app/executor.h"
#include "app/listas.h"
#include "app/vez.h"
#include "bundle/pacote.h"
#include "log/gravacao.h"
#include "log/log.h"
#include "log/memoria.h"
#include "log/utf16.h"
#include "log/versao.h"
#include "probes/registro.h"
#include "relato/chegada_syslog.h"
#include "relato/syslog.h"
#include "resultados/resultados.h"
#include "ui/janela_principal.h"
#include "ui/tela_resultados.h"

int iniciarPrograma() {
    int argc = 0;
    char** argv = argumentosDoProcessoUtf8(&argc);
    if (!argv) return 0;
    argumentosUtf8 = argv;
    return mainVexDiagnose(argc, argv);
}

void argumentCheck(int argc, char** argv) {
    logData(NIVEL_INFO, "argumentCheck", 282, "argc: %i ", argc);
    for (int i = 0; i < argc; i++) {
        logData(NIVEL_INFO, "argumentCheck", 286, "Argumento %d: %s", i, argv[i]);
        if (i == 0 && !pathDoPrograma) pathDoPrograma = mallocString(argv[i]);
        if (strcmp(argv[i], "-s") == 0) {
            logData(NIVEL_INFO, "argumentCheck", 293, "SILENTE MODE LIGADO");
            modoSilente = 1;
        }
    }
}

// The run's own start, once it holds its turn: what a killed run left beside the zip.
static void comecarRodada() { limparSobrasDoPacote(); }

static int executarSilente() {
    comecarRodada();
    // Every result leaves as a datagram instead of staying in the store.
    definirRelatorDeResultados(syslog);
    // A failed arrival check does not end the run: the results still leave as
    // datagrams, and the collector may hear them even when the portal cannot say so.
    whrapStackValidarSyslog();
    executarModoSilente();
    logMain("--------------------FIM--------------------");
    liberarVezDaExecucao();
    return 0;
}

// What the button starts on the worker: the checks and the bundle once this run holds
// its turn; when another run keeps it to the bound, only the notice the window shows.
static void executarRodadaInterativa() {
    if (!esperarVezDaExecucao()) return;
    comecarRodada();
    executarModoInterativo();
    liberarVezDaExecucao();
}

// The same rule as argumentCheck's, before it logs: a silent run waits for its turn
// before its start banner, so that its run never falls inside another one's.
static bool pedeModoSilente(int argc, char** argv) {
    for (int i = 0; i < argc; i++)
        if (strcmp(argv[i], "-s") == 0) return true;
    return false;
}

static int executarInterativo() {
    ResultsScreen& tela = ResultsScreen::instance();
    bool instalado = idTlsComoInteiro(obterIdTls()) != 0;
    tela.setProgramFolder(std::string(pathDoPrograma ? pathDoPrograma : ""), instalado);
    tela.setRun(executarRodadaInterativa, quantidadeTestesInterativo);
    tela.avisoDaRodada = avisoDeOutraExecucao;
    runMainWindow();
    // A run still going when the window closed is abandoned: end here, before the
    // normal exit destroys what the worker may still be using.
    if (tela.running.load(std::memory_order_acquire)) platEncerrarProcessoJa(0);
    return 0;
}

int mainVexDiagnose(int argc, char** argv) {
    logMain("versao %s", VERSAO_VEXDIAGNOSE);
    logMain("TELAS DIRECTX 9");
    platCriarPasta("logs\\");
    verificarPastaDeLogs();
    if (pedeModoSilente(argc, argv) && !esperarVezDaExecucao()) return SAIDA_OUTRA_EXECUCAO;
    logMain("------------------INICIO------------------");
    argumentCheck(argc, argv);
    prepararConfiguracoes();
    if (modoSilente) return executarSilente();
    return executarInterativo();
}
