// Writes of the program's own files that did not reach the disk (a full disk, a logs
// folder that takes no writes, a link planted under one of its names). Each is told
// once on standard error, with the folder and the system's reason, and the first of a
// run is kept for the window's failure notice.
#pragma once

#include <cstddef>

// Appends one whole line (or n == 0: only opens) to one of the three logs, each kept
// open for the run. 0, or the errno number of the open or the write; a path that is
// none of the three logs is refused with EINVAL.
int acrescentarAoLog(const char* caminho, const char* texto, size_t n);

// caminho in the program's Windows form ("logs\\vexdiagnose.data"); erro an errno
// number. Before the start check of the logs folder nothing is told: until the entry
// makes the folder, a lost line is only the folder not being there yet.
void relatarFalhaDeGravacao(const char* caminho, int erro);

// The start check: the logs folder takes the main log. 1 when it does; otherwise says
// so on standard error, naming the folder and the reason, and returns 0.
int verificarPastaDeLogs();

// The folder of a Windows-form path relative to the current folder, as the absolute
// native path a technician looks at.
void pastaDoArquivo(const char* caminho, char* saida, size_t capacidade);
// The reason for an errno number, as the program tells it.
void motivoDaFalha(int erro, char* saida, size_t capacidade);

// Counts a line of this run that reached one of the three logs.
void anotarLinhaGravada();
// Lines of this run in the three logs so far.
long linhasGravadasNaExecucao();

// The line the window adds under its failure notice, or NULL when every write of the
// run went through. Read only while no run is going on.
const char* avisoDeGravacao();

// A new round of checks in the window: its own failures and lines from here on.
void comecarExecucaoDeGravacao();
// Back to the state before the start check (for the tests, which share a process).
void esquecerFalhasDeGravacao();
