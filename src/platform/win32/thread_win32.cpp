#include "platform/plataforma.h"
#include "platform/plat_thread.h"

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
