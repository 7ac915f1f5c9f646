#include "platform/plataforma.h"

#include <windows.h>
#include <direct.h>
#include <io.h>

#include <string>

// Paths are already in Windows form here and go to the run time as given (narrow
// texts in the ANSI code page).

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

int platExiste(const char* caminho) { return _access(caminho ? caminho : "", 0) == 0 ? 1 : 0; }

int platEhPasta(const char* caminho) {
    DWORD atributos = GetFileAttributesA(caminho ? caminho : "");
    return atributos != INVALID_FILE_ATTRIBUTES && (atributos & FILE_ATTRIBUTE_DIRECTORY) ? 1 : 0;
}

int platCriarPasta(const char* caminho) { return _mkdir(caminho ? caminho : "") == 0 ? 0 : -1; }

int platRemoverArquivo(const char* caminho) { return _unlink(caminho ? caminho : "") == 0 ? 0 : -1; }

// The run time's rename refuses an existing destination; the system call replaces it.
int platRenomearArquivo(const char* origem, const char* destino) {
    return MoveFileExA(origem, destino, MOVEFILE_REPLACE_EXISTING) ? 0 : -1;
}

int platListarPasta(const char* pasta, PlatVisitanteDePasta visitar, void* contexto) {
    std::string padrao(pasta ? pasta : "");
    if (!padrao.empty() && padrao.back() != '\\' && padrao.back() != '/') padrao += '\\';
    padrao += '*';
    WIN32_FIND_DATAA entrada;
    HANDLE busca = FindFirstFileA(padrao.c_str(), &entrada);
    if (busca == INVALID_HANDLE_VALUE) {
        // An empty folder still has "." and ".."; nothing found means no folder.
        return -1;
    }
    do {
        if (strcmp(entrada.cFileName, ".") == 0 || strcmp(entrada.cFileName, "..") == 0) continue;
        visitar(entrada.cFileName, (entrada.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ? 1 : 0, contexto);
    } while (FindNextFileA(busca, &entrada));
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
    DWORD limite = capacidade > 0xFFFFFFFFu ? 0xFFFFFFFFu : (DWORD)capacidade;
    DWORD n = GetModuleFileNameA(nullptr, saida, limite);
    // A result that fills the buffer was cut.
    if (n == 0 || n >= limite) {
        saida[0] = '\0';
        return 0;
    }
    return (size_t)n;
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

const char* platGetenv(const char* nome) { return getenv(nome); }

unsigned long platUltimoErro() { return (unsigned long)GetLastError(); }
