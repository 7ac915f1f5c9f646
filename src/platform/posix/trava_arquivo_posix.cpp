// flock on the open file: held by the open file description, so that a second open in
// this same process is refused as another process would be, and dropped by the kernel
// with the last descriptor, when the process dies too.
#include "platform/plataforma.h"
#include "platform/plat_trava_arquivo.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <new>

struct PlatTravaDeArquivo {
    int fd;
};

PlatResultadoTrava platTentarTravarArquivo(const char* caminho, PlatTravaDeArquivo** trava, int* erro) {
    *trava = nullptr;
    *erro = 0;
    char nativo[4096];
    platCaminhoNativo(caminho ? caminho : "", nativo, sizeof nativo);
    int fd = open(nativo, O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0644);
    if (fd < 0) {
        *erro = errno;
        return PLAT_TRAVA_FALHOU;
    }
    int r;
    do r = flock(fd, LOCK_EX | LOCK_NB);
    while (r != 0 && errno == EINTR);
    if (r != 0) {
        int e = errno;
        close(fd);
        if (e == EWOULDBLOCK) return PLAT_TRAVA_OCUPADA;
        *erro = e;
        return PLAT_TRAVA_FALHOU;
    }
    PlatTravaDeArquivo* t = new (std::nothrow) PlatTravaDeArquivo;
    if (!t) {
        close(fd);
        *erro = ENOMEM;
        return PLAT_TRAVA_FALHOU;
    }
    t->fd = fd;
    *trava = t;
    return PLAT_TRAVA_OBTIDA;
}

void platLiberarTravaDeArquivo(PlatTravaDeArquivo* trava) {
    if (!trava) return;
    close(trava->fd);  // the lock goes with the descriptor
    delete trava;
}
