#include "platform/plataforma.h"

#include <windows.h>
#include <fcntl.h>
#include <io.h>

static int quantidadeArgumentos = 0;
static uint16_t** argumentosLargos = nullptr;

static uint16_t* copiarLargo(const wchar_t* texto) {
    size_t n = texto ? wcslen(texto) : 0;  // a missing entry has length 0
    uint16_t* copia = (uint16_t*)malloc((n + 1) * sizeof(uint16_t));
    if (!copia) return nullptr;
    for (size_t i = 0; i < n; i++) copia[i] = (uint16_t)texto[i];
    copia[n] = 0;
    return copia;
}

// Without a wide vector the run time's narrow one is in the ANSI code page: the
// system converts it from there (a character the code page lacks is already lost).
static uint16_t* converterEstreito(const char* texto) {
    int n = MultiByteToWideChar(CP_ACP, 0, texto ? texto : "", -1, nullptr, 0);
    wchar_t* temporario = (wchar_t*)calloc(n > 0 ? (size_t)n : 1, sizeof(wchar_t));
    if (!temporario) return nullptr;
    if (n <= 0 || MultiByteToWideChar(CP_ACP, 0, texto ? texto : "", -1, temporario, n) <= 0) temporario[0] = 0;
    uint16_t* copia = copiarLargo(temporario);
    free(temporario);
    return copia;
}

static void guardarArgumentos(int argc, wchar_t** largos, char** estreitos) {
    argumentosLargos = (uint16_t**)calloc((size_t)argc + 1, sizeof(uint16_t*));
    quantidadeArgumentos = argumentosLargos ? argc : 0;
    for (int i = 0; i < quantidadeArgumentos; i++)
        argumentosLargos[i] = largos ? copiarLargo(largos[i]) : converterEstreito(estreitos ? estreitos[i] : nullptr);
}

int platEntradaWin32(int (*programa)()) {
    guardarArgumentos(__argc, __wargv, __argv);
    // The error stream (the HTTP library's trace, a few messages) as bytes, LF ends as the
    // support program writes: in text mode the run time translates an unbuffered stream
    // to a character device (NUL, a console) a byte at a time, which under Wine is a
    // system call a byte. Its standard output keeps CR LF (platEscreverNaSaida).
    _setmode(_fileno(stderr), _O_BINARY);
    return programa();
}

int platEntradaConsoleWin32(int argc, wchar_t** argv, int (*programa)()) {
    guardarArgumentos(argc, argv, __argv);
    // The run time opens the standard streams in text mode; the program's texts and the
    // logs it reads are bytes, written and read as they are.
    _setmode(_fileno(stdin), _O_BINARY);
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
    return programa();
}

int platArgumentosLargos(uint16_t*** argumentos) {
    *argumentos = argumentosLargos;
    return quantidadeArgumentos;
}

// ExitProcess would still run the libraries' detach handlers beside the live worker;
// termination does nothing more.
void platEncerrarProcessoJa(int codigo) { TerminateProcess(GetCurrentProcess(), (UINT)codigo); }

void platGuardarArgumentos(int argc, char** argv) {
    (void)argc;
    (void)argv;  // the run time has them already
}
