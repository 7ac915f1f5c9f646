/*
 * Makes runs in the same folder take turns through one lock file. esperarVezDaExecucao tries the
 * lock at intervals until it gets it, finds it unusable or reaches its bound, and keeps the handle
 * for liberarVezDaExecucao to let go. Giving up leaves a text in a static buffer, which
 * avisoDeOutraExecucao returns.
 */
#include "platform/plataforma.h"
#include "platform/plat_trava_arquivo.h"

#include "app/vez.h"
#include "log/gravacao.h"
#include "log/log.h"

static PlatTravaDeArquivo* travaDaExecucao = nullptr;
static char aviso[512];

// Checked a few times a second: no system here waits on a lock with a bound.
static const int INTERVALO_TENTATIVAS_MS = 200;

static int esperaEmSegundos() {
    const char* texto = platGetenv("VEXDIAGNOSE_ESPERA_OUTRA_EXECUCAO");
    if (texto && *texto) {
        char* fim = nullptr;
        long segundos = strtol(texto, &fim, 10);
        // Only a whole number from 0 to 86400, one day, is taken: "30s" leaves fim at the "s" and
        // falls back to the default.
        if (fim && !*fim && segundos >= 0 && segundos <= 86400) return (int)segundos;
    }
    return ESPERA_OUTRA_EXECUCAO_SEGUNDOS;
}

int esperarVezDaExecucao() {
    // A turn already held is kept, with no second attempt at the lock.
    if (travaDaExecucao) return 1;
    aviso[0] = 0;
    int espera = esperaEmSegundos();
    int64_t limite = platRelogioMs() + (int64_t)espera * 1000;
    bool avisou = false;
    for (;;) {
        int erro = 0;
        PlatResultadoTrava r = platTentarTravarArquivo(ARQUIVO_TRAVA_EXECUCAO, &travaDaExecucao, &erro);
        if (r == PLAT_TRAVA_OBTIDA) {
            if (avisou) logMain("a outra execução terminou: esta começa agora");
            return 1;
        }
        if (r == PLAT_TRAVA_FALHOU) {
            // A folder that takes no lock file must not stop every run: this one goes on
            // alone, as before the lock existed.
            char motivo[256];
            motivoDaFalha(erro, motivo, sizeof motivo);
            logData(NIVEL_WARNING, "esperarVezDaExecucao", 30, "o arquivo de trava %s não pôde ser usado (%s): execução sem trava",
                    ARQUIVO_TRAVA_EXECUCAO, motivo);
            return 1;
        }
        if (!avisou) {
            logMain("outra execução do VexDiagnose está em andamento nesta pasta: aguardando até %d segundos que ela termine",
                    espera);
            avisou = true;
        }
        // Checked after an attempt, so a bound of 0 seconds still tries the lock once.
        if (platRelogioMs() >= limite) break;
        platDormirMs(INTERVALO_TENTATIVAS_MS);
    }
    snprintf(aviso, sizeof aviso,
             "OUTRA EXECUÇÃO DO VEXDIAGNOSE ESTÁ EM ANDAMENTO NESTA PASTA HÁ MAIS DE %d SEGUNDOS: "
             "NENHUM TESTE FOI EXECUTADO AGORA. AGUARDE ELA TERMINAR E TENTE DE NOVO.",
             espera);
    logMain("%s", aviso);
    logData(NIVEL_WARNING, "esperarVezDaExecucao", 52, "%s", aviso);
    return 0;
}

void liberarVezDaExecucao() {
    platLiberarTravaDeArquivo(travaDaExecucao);
    // Without this the next wait would return 1 at once, with no lock held.
    travaDaExecucao = nullptr;
}

const char* avisoDeOutraExecucao() { return aviso[0] ? aviso : nullptr; }
