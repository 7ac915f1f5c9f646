// Waited-for threads and locks, the same on both systems: the standard library's
// (on Windows the toolchain's posix thread model). A failed start throws there; it is
// caught here, at the boundary, so that nothing above sees an exception.
#include "platform/plataforma.h"
#include "platform/plat_thread.h"

#include <condition_variable>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>

struct PlatThread {
    std::thread thread;
};

struct PlatTrava {
    std::mutex mutex;
    // Waits on the mutex itself: the thread that holds it is whichever locked it.
    std::condition_variable_any condicao;
};

PlatThread* platIniciarThreadAguardavelDoSistema(PlatFuncaoThread funcao, void* contexto) {
    PlatThread* t = new (std::nothrow) PlatThread;
    if (!t) return nullptr;
    try {
        t->thread = std::thread(funcao, contexto);
    } catch (const std::system_error&) {
        delete t;
        return nullptr;
    }
    return t;
}

void platAguardarThread(PlatThread* thread) {
    if (!thread) return;
    if (thread->thread.joinable()) thread->thread.join();
    delete thread;
}

PlatTrava* platCriarTrava() { return new (std::nothrow) PlatTrava; }
void platDestruirTrava(PlatTrava* trava) { delete trava; }
void platTravar(PlatTrava* trava) { trava->mutex.lock(); }
void platDestravar(PlatTrava* trava) { trava->mutex.unlock(); }
void platEsperarAviso(PlatTrava* trava) { trava->condicao.wait(trava->mutex); }
void platAvisarTodos(PlatTrava* trava) { trava->condicao.notify_all(); }
