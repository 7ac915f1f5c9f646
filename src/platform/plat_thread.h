// Threads: the program starts detached workers and never joins them; the bundle's
// compressors are started and waited for, and share a lock with its condition.
#pragma once

typedef void (*PlatFuncaoThread)(void* contexto);

// Starts a detached thread running funcao(contexto). 0 when it started, otherwise the
// system's error number. Goes through platChamadas, so a test can make it fail.
int platIniciarThread(PlatFuncaoThread funcao, void* contexto);
// The system's own start, the table's default.
int platIniciarThreadDoSistema(PlatFuncaoThread funcao, void* contexto);

// A thread that its starter waits for. NULL when it did not start (through
// platChamadas too, so that a test can refuse it).
struct PlatThread;
PlatThread* platIniciarThreadAguardavel(PlatFuncaoThread funcao, void* contexto);
PlatThread* platIniciarThreadAguardavelDoSistema(PlatFuncaoThread funcao, void* contexto);
// Waits for the thread to end and releases it.
void platAguardarThread(PlatThread* thread);

// How many threads this process can run at once: the processors it may use; 1 when the
// system cannot tell.
unsigned platQuantidadeNucleos();

// A lock with one condition. NULL when there is no memory for it.
struct PlatTrava;
PlatTrava* platCriarTrava();
void platDestruirTrava(PlatTrava* trava);
void platTravar(PlatTrava* trava);
void platDestravar(PlatTrava* trava);
// Called with the lock held: lets it go until platAvisarTodos, then holds it again.
// It may also come back without a notice: the caller tests its condition again.
void platEsperarAviso(PlatTrava* trava);
void platAvisarTodos(PlatTrava* trava);
