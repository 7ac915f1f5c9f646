#include "platform/plataforma.h"

#include "platform/win32/arquivo_proprio_win32.h"
#include "platform/win32/texto_win32.h"

#include <windows.h>
#include <direct.h>
#include <fcntl.h>
#include <io.h>

#include <list>
#include <mutex>
#include <string>

// Paths are already in Windows form here. They are UTF-8, like every text of the
// program, and reach the system as UTF-16 through its wide calls: the ANSI code page
// cannot name every folder (a "Łukasz" under Windows-1252).

void platCaminhoNativo(const char* caminho, char* saida, size_t capacidade) {
    if (capacidade == 0) return;
    size_t i = 0;
    for (; caminho && caminho[i] && i + 1 < capacidade; i++) saida[i] = caminho[i];
    saida[i] = '\0';
}

FILE* platAbrirArquivo(const char* caminho, const char* modo) {
    FILE* arquivo = platChamadas.fopen(caminho ? caminho : "", modo);
    // The run time refuses a folder as "access denied"; the POSIX side says EISDIR, and
    // so does this one, so that the reason a caller shows reads the same on both.
    if (!arquivo && errno == EACCES && platEhPasta(caminho)) errno = EISDIR;
    return arquivo;
}

// A stream over a handle of CreateFileW; the handle is closed when no stream comes.
static FILE* fluxoDoHandle(HANDLE h, int flags, const char* modo) {
    int fd = _open_osfhandle((intptr_t)h, flags);
    if (fd < 0) {
        CloseHandle(h);
        errno = EMFILE;
        return nullptr;
    }
    FILE* arquivo = _fdopen(fd, modo);
    if (!arquivo) {
        int e = errno;
        _close(fd);
        errno = e;
    }
    return arquivo;
}

// The table's open: CreateFileW with every sharing, so that the client can still write,
// rename and delete its log while the cut reads it (the run time's open refuses the
// rename and the delete). Modes as fopen's: r, w or a, then + and b or t in any order.
FILE* platAbrirArquivoDoSistema(const char* caminhoNativo, const char* modo) {
    const char* nome = caminhoNativo ? caminhoNativo : "";
    char tipo = modo ? modo[0] : 0;
    if (tipo != 'r' && tipo != 'w' && tipo != 'a') {
        errno = EINVAL;
        return nullptr;
    }
    bool mais = strchr(modo, '+') != nullptr;
    bool binario = strchr(modo, 'b') != nullptr;
    DWORD acesso = tipo == 'r' ? GENERIC_READ : GENERIC_WRITE;
    if (mais) acesso = GENERIC_READ | GENERIC_WRITE;
    DWORD criacao = tipo == 'r' ? OPEN_EXISTING : tipo == 'w' ? CREATE_ALWAYS : OPEN_ALWAYS;
    const std::wstring largo = largoDeUtf8(nome);
    HANDLE h = CreateFileW(largo.c_str(), acesso, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           criacao, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        errno = erroDoSistema(GetLastError(), largo.c_str());
        return nullptr;
    }
    int flags = (binario ? _O_BINARY : _O_TEXT) | (tipo == 'r' && !mais ? _O_RDONLY : 0) | (tipo == 'a' ? _O_APPEND : 0);
    return fluxoDoHandle(h, flags, modo);
}

FILE* platAbrirArquivoProprio(const char* caminho, const char* modo) {
    const char* nome = caminho ? caminho : "";
    bool leitura = strcmp(modo, "rb") == 0;
    bool anexar = strcmp(modo, "a") == 0;
    const std::wstring largo = largoDeUtf8(nome);
    HANDLE h;
    BY_HANDLE_FILE_INFORMATION info;
    int erro = abrirArquivoProprio(largo.c_str(), leitura ? GENERIC_READ : GENERIC_WRITE,
                                   leitura ? OPEN_EXISTING : OPEN_ALWAYS, &h, &info);
    if (erro) {
        errno = erro;
        return nullptr;
    }
    if (!leitura) {
        LARGE_INTEGER zero = {};
        if (!SetFilePointerEx(h, zero, nullptr, anexar ? FILE_END : FILE_BEGIN) || (!anexar && !SetEndOfFile(h)))
            erro = erroDoSistema(GetLastError(), largo.c_str());
    }
    if (erro) {
        CloseHandle(h);
        errno = erro;
        return nullptr;
    }
    int flags = leitura ? _O_RDONLY | _O_BINARY : anexar ? _O_APPEND | _O_TEXT : _O_BINARY;
    return fluxoDoHandle(h, flags, modo);
}

PlatTipoEntrada platTipoDeEntrada(const char* caminho) {
    DWORD atributos = GetFileAttributesW(largoDeUtf8(caminho).c_str());
    if (atributos == INVALID_FILE_ATTRIBUTES) return PLAT_ENTRADA_AUSENTE;
    if (atributos & FILE_ATTRIBUTE_REPARSE_POINT) return PLAT_ENTRADA_LIGACAO;
    if (atributos & FILE_ATTRIBUTE_DIRECTORY) return PLAT_ENTRADA_PASTA;
    if (atributos & FILE_ATTRIBUTE_DEVICE) return PLAT_ENTRADA_OUTRA;
    return PLAT_ENTRADA_ARQUIVO;
}

size_t platPastaAtual(char* saida, size_t capacidade) {
    if (capacidade == 0) return 0;
    saida[0] = '\0';
    // The folder may change between asking its length and taking it.
    for (int tentativa = 0; tentativa < 4; tentativa++) {
        DWORD precisa = GetCurrentDirectoryW(0, nullptr);
        if (precisa == 0) return 0;
        std::wstring pasta(precisa, L'\0');
        DWORD n = GetCurrentDirectoryW(precisa, &pasta[0]);
        if (n == 0) return 0;
        if (n < precisa) return copiarUtf8DeLargo(pasta.c_str(), n, saida, capacidade);
    }
    return 0;
}

int platErroDeEscrita() {
    DWORD codigo = GetLastError();
    if (codigo == ERROR_DISK_FULL || codigo == ERROR_HANDLE_DISK_FULL) return ENOSPC;
    // A text-mode write on a full disk comes back from the run time as EINVAL, the
    // system's code gone. The program's files are all under the current folder: the
    // disk of that folder (not of its drive's root, which a mount point may differ
    // from) tells whether it is full.
    if (errno == 0 || errno == EINVAL) {
        ULARGE_INTEGER livres;
        if (GetDiskFreeSpaceExW(L".\\", &livres, nullptr, nullptr) && livres.QuadPart < (1u << 20)) return ENOSPC;
    }
    return errno ? errno : EIO;
}

void platTextoDoErro(int erro, char* saida, size_t capacidade) {
    if (capacidade == 0) return;
    const wchar_t* texto = _wcserror(erro);
    std::string utf8 = texto ? utf8DeLargo(texto, wcslen(texto)) : std::string();
    snprintf(saida, capacidade, "%s", utf8.c_str());
}

int platExiste(const char* caminho) { return _waccess(largoDeUtf8(caminho).c_str(), 0) == 0 ? 1 : 0; }

int platEhPasta(const char* caminho) {
    DWORD atributos = GetFileAttributesW(largoDeUtf8(caminho).c_str());
    return atributos != INVALID_FILE_ATTRIBUTES && (atributos & FILE_ATTRIBUTE_DIRECTORY) ? 1 : 0;
}

int platCriarPasta(const char* caminho) { return _wmkdir(largoDeUtf8(caminho).c_str()) == 0 ? 0 : -1; }

int platRemoverArquivo(const char* caminho) { return _wunlink(largoDeUtf8(caminho).c_str()) == 0 ? 0 : -1; }

// The run time's rename refuses an existing destination; the system call replaces it.
int platRenomearArquivo(const char* origem, const char* destino) {
    std::wstring de = largoDeUtf8(origem), para = largoDeUtf8(destino);
    return MoveFileExW(de.c_str(), para.c_str(), MOVEFILE_REPLACE_EXISTING) ? 0 : -1;
}

int platListarPasta(const char* pasta, PlatVisitanteDePasta visitar, void* contexto) {
    std::wstring padrao = largoDeUtf8(pasta);
    if (!padrao.empty() && padrao.back() != L'\\' && padrao.back() != L'/') padrao += L'\\';
    padrao += L'*';
    WIN32_FIND_DATAW entrada;
    HANDLE busca = FindFirstFileW(padrao.c_str(), &entrada);
    if (busca == INVALID_HANDLE_VALUE) {
        // An empty folder still has "." and ".."; nothing found means no folder.
        return -1;
    }
    do {
        if (wcscmp(entrada.cFileName, L".") == 0 || wcscmp(entrada.cFileName, L"..") == 0) continue;
        std::string nome = utf8DeLargo(entrada.cFileName, wcslen(entrada.cFileName));
        visitar(nome.c_str(), (entrada.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ? 1 : 0, contexto);
    } while (FindNextFileW(busca, &entrada));
    FindClose(busca);
    return 0;
}

int64_t platTamanhoArquivo(FILE* arquivo) {
    if (_fseeki64(arquivo, 0, SEEK_END) != 0) return -1;
    int64_t tamanho = _ftelli64(arquivo);
    if (_fseeki64(arquivo, 0, SEEK_SET) != 0) return -1;
    return tamanho;
}

int platPosicionarArquivo(FILE* arquivo, int64_t posicao) {
    return _fseeki64(arquivo, posicao, SEEK_SET) == 0 ? 0 : -1;
}

size_t platCaminhoDoPrograma(char* saida, size_t capacidade) {
    if (capacidade == 0) return 0;
    saida[0] = '\0';
    // A result that fills the buffer was cut: a larger one, up to the longest path.
    for (DWORD unidades = MAX_PATH; unidades <= 32768; unidades *= 2) {
        std::wstring caminho(unidades, L'\0');
        DWORD n = GetModuleFileNameW(nullptr, &caminho[0], unidades);
        if (n == 0) return 0;
        if (n < unidades) return copiarUtf8DeLargo(caminho.c_str(), n, saida, capacidade);
    }
    return 0;
}

// "C:\x", "\\server\share" and "\x" (the root of the current drive) do not depend on the
// current folder; "x" and "C:x" do.
int platCaminhoAbsoluto(const char* caminho) {
    if (!caminho) return 0;
    auto separador = [](char c) { return c == '\\' || c == '/'; };
    if (separador(caminho[0])) return 1;
    unsigned char letra = (unsigned char)caminho[0];
    return ((letra | 0x20) >= 'a' && (letra | 0x20) <= 'z' && caminho[1] == ':' && separador(caminho[2])) ? 1 : 0;
}

// The process's own environment (the run time's narrow copy of it is in the ANSI code
// page), the value in UTF-8 and kept until the process ends: a caller holds the
// pointer as it would getenv's. Each distinct value is kept once; a worker may ask at
// any time.
const char* platGetenv(const char* nome) {
    std::wstring largoNome = largoDeUtf8(nome);
    std::wstring valor(64, L'\0');
    for (;;) {
        SetLastError(0);
        DWORD n = GetEnvironmentVariableW(largoNome.c_str(), &valor[0], (DWORD)valor.size());
        if (n == 0 && GetLastError() == ERROR_ENVVAR_NOT_FOUND) return nullptr;
        if (n < valor.size()) {
            valor.resize(n);
            break;
        }
        valor.assign(n, L'\0');  // n counts the final 0 when it did not fit
    }
    std::string utf8 = utf8DeLargo(valor.c_str(), valor.size());
    static std::mutex* trava = new std::mutex;
    static std::list<std::string>* guardados = new std::list<std::string>;
    std::lock_guard<std::mutex> guarda(*trava);
    for (const std::string& g : *guardados)
        if (g == utf8) return g.c_str();
    guardados->push_back(utf8);
    return guardados->back().c_str();
}

unsigned long platUltimoErro() { return (unsigned long)GetLastError(); }
