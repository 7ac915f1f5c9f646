// One run at a time per folder: a run holds a lock on a file of the logs folder from
// its first check to its bundle; the system lets the lock go when a run dies, so a
// killed run never keeps the next one out.
#pragma once

#include "bundle/pacote.h"

#define ARQUIVO_TRAVA_EXECUCAO "logs\\" NOME_TRAVA_EXECUCAO

// How long a run waits for another to end. Longer than a run's worst case with the
// default limits: four HTTP requests of 120 s each, the end record's 2 s and the cuts.
constexpr int ESPERA_OUTRA_EXECUCAO_SEGUNDOS = 600;
// The silent run's exit code when it gave up waiting: it ran no check.
constexpr int SAIDA_OUTRA_EXECUCAO = 2;

// Takes the run's turn, waiting up to the bound (VEXDIAGNOSE_ESPERA_OUTRA_EXECUCAO, in
// seconds, shortens it for the tests). 1 when this run holds it (also when the lock
// could not be used at all: that is logged, and the run goes on as it always did); 0
// when another run still held it at the bound, told on the console and in the main log.
int esperarVezDaExecucao();
// Lets the turn go, for the next run.
void liberarVezDaExecucao();
// The text told when another run held the turn to the bound, for the window.
const char* avisoDeOutraExecucao();
