#include "platform/plataforma.h"
#include "platform/plat_diario.h"
#include "platform/win32/arquivo_proprio_win32.h"
#include "platform/win32/texto_win32.h"

#include <windows.h>
#include <io.h>

#include <mutex>
#include <string>

// One lock for the three logs: it keeps a reopen from being raced by the window's
// thread, and it lets one buffer serve every line's CR LF form.
static std::mutex travaDosDiarios;

// The CR LF form of a line. Our longest line (a data-log entry) takes a third of it; a
// longer text would go in pieces.
static char emCrLf[131072];

static void fechar(PlatDiario* d) {
    if (d->alca != -1) CloseHandle((HANDLE)d->alca);
    d->alca = -1;
}

// As platAbrirArquivoProprio with "a": the reparse point itself is opened, never what
// it points at, and refused; so are a folder and anything that is not a disk file.
// Shared for reading, writing and removal: the bundle and a technician read it while
// it is open, and someone may rename or delete it.
static int abrir(PlatDiario* d, const wchar_t* caminho) {
    HANDLE h;
    BY_HANDLE_FILE_INFORMATION info;
    int erro = abrirArquivoProprio(caminho, GENERIC_WRITE | FILE_READ_ATTRIBUTES, OPEN_ALWAYS, &h, &info);
    if (erro) return erro;
    d->alca = (intptr_t)h;
    d->volume = info.dwVolumeSerialNumber;
    d->indice = ((uint64_t)info.nFileIndexHigh << 32) | info.nFileIndexLow;
    return 0;
}

// Whether the open file is still the one the name names, and its size: removed (a
// removal waits for our handle), renamed away, replaced or turned into a link, it is
// not. Two queries, no open. (Wine tells no pending removal and keeps the name until
// our handle goes: there a log removed by another program gets the run's next lines.)
static bool aindaONome(PlatDiario* d, const wchar_t* caminho, int64_t* tamanho) {
    FILE_STANDARD_INFO padrao;
    if (!GetFileInformationByHandleEx((HANDLE)d->alca, FileStandardInfo, &padrao, sizeof padrao)) return false;
    if (padrao.DeletePending) return false;
    WIN32_FILE_ATTRIBUTE_DATA nome;
    if (!GetFileAttributesExW(caminho, GetFileExInfoStandard, &nome)) return false;
    if (nome.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) return false;
    // Another file under the name has, but for a rare coincidence, another size.
    int64_t doNome = ((int64_t)nome.nFileSizeHigh << 32) | nome.nFileSizeLow;
    *tamanho = padrao.EndOfFile.QuadPart;
    return doNome == *tamanho;
}

// One WriteFile at the end of the file, whoever else appends to it.
static int escreverNoFim(HANDLE h, const char* bytes, size_t n) {
    while (n > 0) {
        OVERLAPPED fim = {};
        fim.Offset = 0xFFFFFFFF;
        fim.OffsetHigh = 0xFFFFFFFF;
        DWORD pedido = n > 0x10000000 ? 0x10000000 : (DWORD)n;
        DWORD feito = 0;
        if (!WriteFile(h, bytes, pedido, &feito, &fim)) return erroDoSistema(GetLastError(), nullptr);
        if (feito == 0) return EIO;
        bytes += feito;
        n -= feito;
    }
    return 0;
}

// The full log renamed to the old one's name. Our handle and the bundle's share the
// removal, so an open log moves; but the system will not rename over a file that is
// open (the bundle reading the old one), and a removed file open elsewhere keeps its
// name until its last handle goes (before Windows 10, and under Wine). So the old one
// is first moved out of the way, which an open file allows, and removed there.
static bool renomearParaAntigo(const wchar_t* caminho, const wchar_t* antigo) {
    if (MoveFileExW(caminho, antigo, MOVEFILE_REPLACE_EXISTING)) return true;
    const std::wstring fora = std::wstring(antigo) + L".removido";
    if (!MoveFileExW(antigo, fora.c_str(), MOVEFILE_REPLACE_EXISTING)) return false;
    DeleteFileW(fora.c_str());
    return MoveFileExW(caminho, antigo, 0) != 0;
}

// The full log becomes the old one and a new one is opened under the name. 0, or the
// error of the rename or of the open.
static int girar(PlatDiario* d, const wchar_t* caminho) {
    const std::wstring antigo = largoDeUtf8(d->antigo);
    if (!renomearParaAntigo(caminho, antigo.c_str())) return erroDoSistema(GetLastError(), antigo.c_str());
    fechar(d);
    d->adiado = 0;
    return abrir(d, caminho);
}

int platAcrescentarAoDiario(PlatDiario* d, const char* texto, size_t n) {
    std::lock_guard<std::mutex> trava(travaDosDiarios);
    const std::wstring nome = largoDeUtf8(d->caminho);
    const wchar_t* caminho = nome.c_str();
    // Before every line: a log removed or renamed by someone else, or replaced, is let
    // go, and the line goes to a new file under the name, as it did when every line
    // opened it.
    int64_t antes = -1;
    if (d->alca != -1 && !aindaONome(d, caminho, &antes)) fechar(d);
    if (d->alca == -1) {
        int erro = abrir(d, caminho);
        if (erro) return erro;
        LARGE_INTEGER tamanho;
        antes = GetFileSizeEx((HANDLE)d->alca, &tamanho) ? tamanho.QuadPart : -1;
        d->adiado = 0;
    }
    // Between two lines only: the line that would pass the bound starts the new file.
    // (Its size on disk, CR LF and all, is what the bound counts.)
    uint64_t vai = (uint64_t)n;
    for (size_t j = 0; j < n; j++) vai += texto[j] == '\n';
    if (d->limite && d->antigo && n > 0 && antes > 0 && (uint64_t)antes + vai > d->limite &&
        (uint64_t)antes + vai > d->adiado) {
        int erro = girar(d, caminho);
        if (erro && d->alca == -1) return erro;  // turned, but no new file: the line is lost
        if (erro) {
            d->adiado = (uint64_t)antes + vai + d->limite / 16;
        } else {
            LARGE_INTEGER tamanho;
            antes = GetFileSizeEx((HANDLE)d->alca, &tamanho) ? tamanho.QuadPart : -1;
        }
    }
    HANDLE h = (HANDLE)d->alca;
    int erro = 0;
    size_t i = 0;
    while (i < n && !erro) {
        // Text mode, as the run time's "a": each line feed becomes CR LF.
        size_t k = 0;
        for (; i < n && k + 2 <= sizeof emCrLf; i++) {
            if (texto[i] == '\n') emCrLf[k++] = '\r';
            emCrLf[k++] = texto[i];
        }
        erro = escreverNoFim(h, emCrLf, k);
    }
    LARGE_INTEGER agora;
    if (erro && antes >= 0 && GetFileSizeEx(h, &agora) && agora.QuadPart > antes) {
        // A cut line would read as a line of its own: the file goes back as it was.
        // (The system does not always count what a failed write left.)
        LARGE_INTEGER volta;
        volta.QuadPart = antes;
        if (SetFilePointerEx(h, volta, nullptr, FILE_BEGIN)) SetEndOfFile(h);
    }
    return erro;
}

int platLimitarDiario(PlatDiario* d) {
    std::lock_guard<std::mutex> trava(travaDosDiarios);
    if (!d->limite || !d->antigo) return 0;
    const std::wstring nome = largoDeUtf8(d->caminho);
    WIN32_FILE_ATTRIBUTE_DATA atributos;
    if (!GetFileAttributesExW(nome.c_str(), GetFileExInfoStandard, &atributos)) return 0;
    // Only a plain file of ours: a reparse point or a folder under the name is refused
    // at the first line, as always.
    if (atributos.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) return 0;
    uint64_t tamanho = ((uint64_t)atributos.nFileSizeHigh << 32) | atributos.nFileSizeLow;
    if (tamanho < d->limite) return 0;
    if (!renomearParaAntigo(nome.c_str(), largoDeUtf8(d->antigo).c_str())) return -1;
    fechar(d);
    d->adiado = 0;
    return 1;
}

void platFecharDiario(PlatDiario* d) {
    std::lock_guard<std::mutex> trava(travaDosDiarios);
    fechar(d);
}

// The run time's own low-level write: one system write, its LF to CR LF in text mode
// kept. Whatever the stream still holds goes first, so the order stays.
void platEscreverNaSaida(const char* texto, size_t n) {
    fflush(stdout);
    int fd = _fileno(stdout);
    while (fd >= 0 && n > 0) {
        unsigned pedido = n > 0x40000000u ? 0x40000000u : (unsigned)n;
        int feito = _write(fd, texto, pedido);
        if (feito <= 0) return;  // no standard output (a program without a console)
        texto += feito;
        n -= (size_t)feito;
    }
}
