/*
 * Carries out the program's file and folder operations with POSIX calls. Paths may arrive with
 * Windows separators, so most functions pass them through nativo first, which turns each backslash
 * into a slash; platAbrirArquivoDoSistema takes its path as it stands. The cause of a failed
 * system call is left in errno, so a caller that wants it must ask platUltimoErro or
 * platErroDeEscrita before another call changes it.
 */
#include "platform/plataforma.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

// Stops one short of capacidade to leave room for the terminator, so a long path is cut: "a\bcd"
// with capacidade 4 gives "a/b". A null path gives an empty text.
void platCaminhoNativo(const char* caminho, char* saida, size_t capacidade) {
    if (capacidade == 0) return;
    size_t i = 0;
    for (; caminho && caminho[i] && i + 1 < capacidade; i++)
        saida[i] = caminho[i] == '\\' ? '/' : caminho[i];
    saida[i] = '\0';
}

static std::string nativo(const char* caminho) {
    std::string s(caminho ? caminho : "");
    for (char& c : s)
        if (c == '\\') c = '/';
    return s;
}

FILE* platAbrirArquivoDoSistema(const char* caminhoNativo, const char* modo) { return fopen(caminhoNativo, modo); }

FILE* platAbrirArquivo(const char* caminho, const char* modo) {
    FILE* arquivo = platChamadas.fopen(nativo(caminho).c_str(), modo);
    // A folder opens as a stream here but not on Windows: refuse it the same way.
    struct stat st;
    if (arquivo && fstat(fileno(arquivo), &st) == 0 && S_ISDIR(st.st_mode)) {
        fclose(arquivo);
        errno = EISDIR;
        return nullptr;
    }
    return arquivo;
}

// Opens with O_NOFOLLOW and then checks the descriptor rather than the name, so the file checked
// is the one used even if the name is replaced meanwhile. Any mode but "a" and "wb" opens for
// reading.
FILE* platAbrirArquivoProprio(const char* caminho, const char* modo) {
    int flags;
    if (strcmp(modo, "a") == 0) flags = O_WRONLY | O_APPEND | O_CREAT;
    else if (strcmp(modo, "wb") == 0) flags = O_WRONLY | O_TRUNC | O_CREAT;
    else flags = O_RDONLY;
    // No blocking on a pipe planted under the name: it is refused below anyway.
    int fd = open(nativo(caminho).c_str(), flags | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666);
    if (fd < 0) {
        // A pipe with no reader refuses a non-blocking open for writing: not a plain file.
        if (errno == ENXIO) errno = ENODEV;
        return nullptr;  // a final link: ELOOP
    }
    struct stat st;
    int lido = fstat(fd, &st) == 0;
    if (!lido || !S_ISREG(st.st_mode)) {
        int erro = !lido ? errno : S_ISDIR(st.st_mode) ? EISDIR : ENODEV;
        close(fd);
        errno = erro;
        return nullptr;
    }
    // Only the open had to be non-blocking; the flag is taken off before the stream is built on
    // the descriptor.
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    FILE* arquivo = fdopen(fd, modo);
    if (!arquivo) {
        // close may overwrite errno, so the error of fdopen is kept across it.
        int erro = errno;
        close(fd);
        errno = erro;
    }
    return arquivo;
}

PlatTipoEntrada platTipoDeEntrada(const char* caminho) {
    struct stat st;
    // lstat describes a link itself, so one that leads to a folder is a link here, while
    // platEhPasta follows it and answers 1. Every lstat failure, a refused permission included,
    // counts as absent.
    if (lstat(nativo(caminho).c_str(), &st) != 0) return PLAT_ENTRADA_AUSENTE;
    if (S_ISLNK(st.st_mode)) return PLAT_ENTRADA_LIGACAO;
    if (S_ISDIR(st.st_mode)) return PLAT_ENTRADA_PASTA;
    if (S_ISREG(st.st_mode)) return PLAT_ENTRADA_ARQUIVO;
    return PLAT_ENTRADA_OUTRA;
}

size_t platPastaAtual(char* saida, size_t capacidade) {
    if (capacidade == 0) return 0;
    if (!getcwd(saida, capacidade)) {
        saida[0] = '\0';
        return 0;
    }
    return strlen(saida);
}

// Falls back to EIO when errno is 0, so the result can never be read as success.
int platErroDeEscrita() { return errno ? errno : EIO; }

void platTextoDoErro(int erro, char* saida, size_t capacidade) {
    if (capacidade == 0) return;
    snprintf(saida, capacidade, "%s", strerror(erro));
}

int platExiste(const char* caminho) { return access(nativo(caminho).c_str(), F_OK) == 0 ? 1 : 0; }

int platEhPasta(const char* caminho) {
    struct stat st;
    return stat(nativo(caminho).c_str(), &st) == 0 && S_ISDIR(st.st_mode) ? 1 : 0;
}

int platCriarPasta(const char* caminho) { return mkdir(nativo(caminho).c_str(), 0777) == 0 ? 0 : -1; }

int platRemoverArquivo(const char* caminho) { return unlink(nativo(caminho).c_str()) == 0 ? 0 : -1; }

int platRenomearArquivo(const char* origem, const char* destino) {
    return rename(nativo(origem).c_str(), nativo(destino).c_str()) == 0 ? 0 : -1;
}

int platListarPasta(const char* pasta, PlatVisitanteDePasta visitar, void* contexto) {
    std::string base = nativo(pasta);
    DIR* d = opendir(base.c_str());
    if (!d) return -1;
    while (struct dirent* e = readdir(d)) {
        if (strcmp(e->d_name, ".") == 0 || strcmp(e->d_name, "..") == 0) continue;
        struct stat st;
        std::string completo = base + "/" + e->d_name;
        // stat follows links: a link to a folder is told as a folder, a broken one as not a
        // folder.
        int ehPasta = stat(completo.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
        visitar(e->d_name, ehPasta, contexto);
    }
    closedir(d);
    return 0;
}

// On success the stream is left at its start, wherever it was before.
int64_t platTamanhoArquivo(FILE* arquivo) {
    if (fseeko(arquivo, 0, SEEK_END) != 0) return -1;
    off_t tamanho = ftello(arquivo);
    if (fseeko(arquivo, 0, SEEK_SET) != 0) return -1;
    return (int64_t)tamanho;
}

int platPosicionarArquivo(FILE* arquivo, int64_t posicao) {
    return fseeko(arquivo, (off_t)posicao, SEEK_SET) == 0 ? 0 : -1;
}

size_t platCaminhoDoPrograma(char* saida, size_t capacidade) {
    if (capacidade == 0) return 0;
    saida[0] = '\0';
    // With capacidade 16 a path of 15 bytes fits with its terminator; 16 bytes returned are
    // refused.
    ssize_t n = readlink("/proc/self/exe", saida, capacidade);
    // readlink does not end the text, and a result that fills the buffer may be cut.
    if (n <= 0 || (size_t)n >= capacidade) {
        saida[0] = '\0';
        return 0;
    }
    saida[n] = '\0';
    return (size_t)n;
}

// A Windows-form path starting with a separator is absolute here too, as the
// separators are converted.
int platCaminhoAbsoluto(const char* caminho) {
    return caminho && (caminho[0] == '/' || caminho[0] == '\\') ? 1 : 0;
}

const char* platGetenv(const char* nome) { return getenv(nome); }

unsigned long platUltimoErro() { return (unsigned long)errno; }
