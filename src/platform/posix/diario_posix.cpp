#include "platform/plataforma.h"
#include "platform/plat_diario.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <mutex>
#include <string>

// One lock for the three logs: a line is a few microseconds, and a reopen must not be
// raced by the window's thread into two descriptors.
static std::mutex travaDosDiarios;

static std::string nativo(const char* caminho) {
    std::string s(caminho ? caminho : "");
    for (char& c : s)
        if (c == '\\') c = '/';
    return s;
}

static void fechar(PlatDiario* d) {
    if (d->alca >= 0) close((int)d->alca);
    d->alca = -1;
}

// As platAbrirArquivoProprio with "a": never through a final link, a plain file only.
static int abrir(PlatDiario* d, const std::string& caminho) {
    // No blocking on a pipe planted under the name: it is refused below anyway.
    int fd = open(caminho.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666);
    if (fd < 0) {
        // A pipe with no reader refuses a non-blocking open for writing: not a plain file.
        return errno == ENXIO ? ENODEV : errno ? errno : EIO;  // a final link: ELOOP
    }
    struct stat st;
    int lido = fstat(fd, &st) == 0;
    if (!lido || !S_ISREG(st.st_mode)) {
        int erro = !lido ? errno : S_ISDIR(st.st_mode) ? EISDIR : ENODEV;
        close(fd);
        return erro;
    }
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    d->alca = fd;
    d->volume = (uint64_t)st.st_dev;
    d->indice = (uint64_t)st.st_ino;
    return 0;
}

// The full log becomes the old one (rename replaces what was there in one step) and a
// new one is opened under the name. 0, or the error of the rename or of the open.
static int girar(PlatDiario* d, const std::string& caminho) {
    if (rename(caminho.c_str(), nativo(d->antigo).c_str()) != 0) return errno ? errno : EIO;
    fechar(d);
    d->adiado = 0;
    return abrir(d, caminho);
}

int platAcrescentarAoDiario(PlatDiario* d, const char* texto, size_t n) {
    std::lock_guard<std::mutex> trava(travaDosDiarios);
    std::string caminho = nativo(d->caminho);
    // The name is looked at before every line (one lstat, no open): a log removed or
    // renamed by someone else, or replaced by another file or a link, is let go, and
    // the line goes to what the name names now, as it did when every line opened it.
    uint64_t tamanho = 0;
    if (d->alca >= 0) {
        struct stat st;
        if (lstat(caminho.c_str(), &st) != 0 || (uint64_t)st.st_dev != d->volume || (uint64_t)st.st_ino != d->indice)
            fechar(d);
        else
            tamanho = (uint64_t)st.st_size;
    }
    if (d->alca < 0) {
        int erro = abrir(d, caminho);
        if (erro) return erro;
        struct stat st;
        tamanho = fstat((int)d->alca, &st) == 0 ? (uint64_t)st.st_size : 0;
        d->adiado = 0;
    }
    // Between two lines only: the line that would pass the bound starts the new file.
    if (d->limite && d->antigo && n > 0 && tamanho > 0 && tamanho + n > d->limite && tamanho + n > d->adiado) {
        int erro = girar(d, caminho);
        if (erro && d->alca < 0) return erro;  // turned, but no new file: the line is lost
        if (erro) d->adiado = tamanho + n + d->limite / 16;
    }
    int fd = (int)d->alca;
    size_t escritos = 0;
    int erro = 0;
    while (escritos < n) {
        ssize_t r = write(fd, texto + escritos, n - escritos);
        if (r > 0) {
            escritos += (size_t)r;
        } else if (r < 0 && errno == EINTR) {
            continue;
        } else {
            erro = r < 0 && errno ? errno : EIO;
            break;
        }
    }
    if (erro && escritos > 0) {
        // A cut line would read as a line of its own: our bytes, the last ones of the
        // file, go. (The write's error is the one told, whether or not this works.)
        struct stat st;
        if (fstat(fd, &st) == 0 && (uint64_t)st.st_size >= escritos) {
            int cortou = ftruncate(fd, st.st_size - (off_t)escritos);
            (void)cortou;
        }
    }
    return erro;
}

int platLimitarDiario(PlatDiario* d) {
    std::lock_guard<std::mutex> trava(travaDosDiarios);
    if (!d->limite || !d->antigo) return 0;
    std::string caminho = nativo(d->caminho);
    struct stat st;
    // Only a plain file of ours: a link or a folder under the name is refused at the
    // first line, as always.
    if (lstat(caminho.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || (uint64_t)st.st_size < d->limite) return 0;
    if (rename(caminho.c_str(), nativo(d->antigo).c_str()) != 0) return -1;
    fechar(d);
    d->adiado = 0;
    return 1;
}

void platFecharDiario(PlatDiario* d) {
    std::lock_guard<std::mutex> trava(travaDosDiarios);
    fechar(d);
}

void platEscreverNaSaida(const char* texto, size_t n) {
    fwrite(texto, 1, n, stdout);
    fflush(stdout);
}
