// Threads: the program starts detached workers and never joins them.
#pragma once

typedef void (*PlatFuncaoThread)(void* contexto);

// Starts a detached thread running funcao(contexto). 0 when it started, otherwise the
// system's error number. Goes through platChamadas, so a test can make it fail.
int platIniciarThread(PlatFuncaoThread funcao, void* contexto);
// The system's own start, the table's default.
int platIniciarThreadDoSistema(PlatFuncaoThread funcao, void* contexto);
