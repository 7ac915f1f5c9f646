/*
 * Starts detached threads and counts the usable processors. Function and context reach the new
 * thread in a heap block, which executarThread frees.
 */
#include "platform/plataforma.h"
#include "platform/plat_thread.h"

#include <pthread.h>
#include <sched.h>

#include <thread>

struct InicioThread {
    PlatFuncaoThread funcao;
    void* contexto;
};

static void* executarThread(void* argumento) {
    // Copied out first, so that the block is gone before funcao runs, however long it takes.
    InicioThread inicio = *(InicioThread*)argumento;
    free(argumento);
    inicio.funcao(inicio.contexto);
    return nullptr;
}

int platIniciarThreadDoSistema(PlatFuncaoThread funcao, void* contexto) {
    InicioThread* inicio = (InicioThread*)malloc(sizeof(InicioThread));
    if (!inicio) return ENOMEM;
    inicio->funcao = funcao;
    inicio->contexto = contexto;
    pthread_attr_t atributos;
    int erro = pthread_attr_init(&atributos);
    if (erro == 0) {
        pthread_attr_setdetachstate(&atributos, PTHREAD_CREATE_DETACHED);
        pthread_t thread;
        erro = pthread_create(&thread, &atributos, executarThread, inicio);
        pthread_attr_destroy(&atributos);
    }
    // No thread took the block, so it is still ours; after a successful create it may already be
    // freed.
    if (erro != 0) free(inicio);
    return erro;
}

// The processors this process may run on (its affinity, as taskset or a container's
// cpuset leave it), not all of the machine's.
unsigned platQuantidadeNucleos() {
    cpu_set_t conjunto;
    // Fails with EINVAL when the kernel's mask is larger than cpu_set_t; the count below then
    // serves.
    if (sched_getaffinity(0, sizeof conjunto, &conjunto) == 0) {
        int n = CPU_COUNT(&conjunto);
        if (n > 0) return (unsigned)n;
    }
    unsigned n = std::thread::hardware_concurrency();
    return n ? n : 1;
}
