// LockFileEx on the file's first byte: held by the handle, so that a second open in this
// same process is refused as another process would be, and let go by the system when the
// handle closes, when the process dies too. The file stays open to everyone else's reads.
#include "platform/plataforma.h"
#include "platform/plat_trava_arquivo.h"

#include <windows.h>

#include <new>

#include "platform/win32/arquivo_proprio_win32.h"
#include "platform/win32/texto_win32.h"

struct PlatTravaDeArquivo {
    HANDLE h;
};

PlatResultadoTrava platTentarTravarArquivo(const char* caminho, PlatTravaDeArquivo** trava, int* erro) {
    *trava = nullptr;
    *erro = 0;
    const std::wstring largo = largoDeUtf8(caminho ? caminho : "");
    HANDLE h;
    BY_HANDLE_FILE_INFORMATION info;
    int e = abrirArquivoProprio(largo.c_str(), GENERIC_READ | GENERIC_WRITE, OPEN_ALWAYS, &h, &info);
    if (e) {
        *erro = e;
        return PLAT_TRAVA_FALHOU;
    }
    OVERLAPPED posicao = {};
    if (!LockFileEx(h, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &posicao)) {
        DWORD codigo = GetLastError();
        CloseHandle(h);
        if (codigo == ERROR_LOCK_VIOLATION || codigo == ERROR_IO_PENDING) return PLAT_TRAVA_OCUPADA;
        *erro = erroDoSistema(codigo, largo.c_str());
        return PLAT_TRAVA_FALHOU;
    }
    PlatTravaDeArquivo* t = new (std::nothrow) PlatTravaDeArquivo;
    if (!t) {
        CloseHandle(h);
        *erro = ENOMEM;
        return PLAT_TRAVA_FALHOU;
    }
    t->h = h;
    *trava = t;
    return PLAT_TRAVA_OBTIDA;
}

void platLiberarTravaDeArquivo(PlatTravaDeArquivo* trava) {
    if (!trava) return;
    CloseHandle(trava->h);  // the lock goes with the handle
    delete trava;
}
