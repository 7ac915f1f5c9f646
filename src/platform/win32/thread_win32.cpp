#include "platform/plataforma.h"
#include "platform/plat_thread.h"

#include <windows.h>

#include <system_error>
#include <thread>

// The standard library's threads (the toolchain's posix thread model). std::thread
// reports a failed start by throwing; the error number is taken here, at the
// boundary, so that nothing above sees an exception.
int platIniciarThreadDoSistema(PlatFuncaoThread funcao, void* contexto) {
    try {
        std::thread(funcao, contexto).detach();
    } catch (const std::system_error& erro) {
        return erro.code().value() ? erro.code().value() : EAGAIN;
    }
    return 0;
}

// The processors this process may run on (its affinity mask, as "start /affinity" or a
// job object leave it), not all of the machine's.
unsigned platQuantidadeNucleos() {
    DWORD_PTR doProcesso = 0, doSistema = 0;
    if (GetProcessAffinityMask(GetCurrentProcess(), &doProcesso, &doSistema) && doProcesso) {
        unsigned n = 0;
        for (; doProcesso; doProcesso &= doProcesso - 1) n++;
        return n;
    }
    unsigned n = std::thread::hardware_concurrency();
    return n ? n : 1;
}
