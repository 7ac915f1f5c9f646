/*
 * Sends allocation and the other system calls through one table of function pointers,
 * platChamadas, so that replacing an entry changes what the wrappers below do from their next call
 * on.
 */
#include "platform/plataforma.h"
#include "platform/plat_thread.h"

PlatChamadas platChamadas = {malloc, calloc, realloc, free, platAbrirArquivoDoSistema, platEnviarParaSistema,
                             platIniciarThreadDoSistema, platIniciarThreadAguardavelDoSistema};

// Both lists are filled by position, so they must follow the field order of PlatChamadas and stay
// equal to each other.
void platRestaurarChamadas() {
    platChamadas = PlatChamadas{malloc, calloc, realloc, free, platAbrirArquivoDoSistema, platEnviarParaSistema,
                                platIniciarThreadDoSistema, platIniciarThreadAguardavelDoSistema};
}

void* platMalloc(size_t tamanho) { return platChamadas.malloc(tamanho); }
void* platCalloc(size_t quantidade, size_t tamanho) { return platChamadas.calloc(quantidade, tamanho); }
void* platRealloc(void* bloco, size_t tamanho) { return platChamadas.realloc(bloco, tamanho); }
// Uses the entry in place at release time, so a replaced malloc must hand out blocks this free
// accepts.
void platFree(void* bloco) { platChamadas.free(bloco); }

long platEnviarPara(PlatSocket s, const char* ip, int porta, const void* dados, size_t tamanho) {
    return platChamadas.enviarPara(s, ip, porta, dados, tamanho);
}

int platIniciarThread(PlatFuncaoThread funcao, void* contexto) { return platChamadas.iniciarThread(funcao, contexto); }

PlatThread* platIniciarThreadAguardavel(PlatFuncaoThread funcao, void* contexto) {
    return platChamadas.iniciarThreadAguardavel(funcao, contexto);
}
