// The process entry. The program writes PLAT_PONTO_DE_ENTRADA(function) once; the
// platform defines the real entry point around it and keeps the command line, which
// platArgumentosLargos then gives as UTF-16 texts.
#pragma once

#include <cstdint>

// The command line as UTF-16 texts, each ended by a 0 unit. The vector lives until
// the process ends. Returns the argument count.
int platArgumentosLargos(uint16_t*** argumentos);

// POSIX: the UTF-8 command line; each byte that is not part of a valid UTF-8
// sequence becomes the unit of the same value.
void platGuardarArgumentos(int argc, char** argv);

// Ends the process at once with the given code: no exit handlers, no destruction of
// statics, no flushing of buffered streams. For leaving while a worker thread still
// runs, which a normal exit would race.
void platEncerrarProcessoJa(int codigo);

// A console program writes PLAT_PONTO_DE_ENTRADA_CONSOLE(function) instead: its
// standard streams then carry bytes unchanged on every platform (no CR added before a
// line feed, no end of input at a byte 26).
#if defined(_WIN32)
// The GUI entry point in its wide form (linked with -municode), so that the run time
// prepares the wide argument vector beside the narrow one.
int platEntradaWin32(int (*programa)());
#define PLAT_PONTO_DE_ENTRADA(programa)                                                    \
    extern "C" int __stdcall wWinMain(void*, void*, wchar_t*, int) { return platEntradaWin32(programa); }
// The console entry point in its wide form (also linked with -municode).
int platEntradaConsoleWin32(int argc, wchar_t** argv, int (*programa)());
#define PLAT_PONTO_DE_ENTRADA_CONSOLE(programa)                                            \
    extern "C" int wmain(int argc, wchar_t** argv) { return platEntradaConsoleWin32(argc, argv, programa); }
#else
#define PLAT_PONTO_DE_ENTRADA(programa)                                                    \
    int main(int argc, char** argv) {                                                      \
        platGuardarArgumentos(argc, argv);                                                 \
        return programa();                                                                 \
    }
#define PLAT_PONTO_DE_ENTRADA_CONSOLE(programa) PLAT_PONTO_DE_ENTRADA(programa)
#endif
