// Runs a Windows program with this one's standard handles, waits for it and exits with
// its exit code, as a Windows parent sees it. The window tests start the Windows
// program through it: when a Wine process has ended, Wine's server gives its Unix side
// half a second to finish, then kills it, and on a busy machine the graphics
// libraries' own teardown can take longer, so the exit status of the Wine process
// itself would read "killed" for a program that returned 0.
//
//     esperar_programa.exe PROGRAM [ARGUMENTS...]
#include <windows.h>

#include <cstdio>

// The command line after this program's own name, as the system gave it.
static wchar_t* restoDaLinha(wchar_t* linha) {
    if (*linha == L'"') {
        for (linha++; *linha && *linha != L'"'; linha++) {
        }
        if (*linha) linha++;
    } else {
        while (*linha && *linha != L' ' && *linha != L'\t') linha++;
    }
    while (*linha == L' ' || *linha == L'\t') linha++;
    return linha;
}

int main() {
    wchar_t* comando = restoDaLinha(GetCommandLineW());
    if (!*comando) {
        fprintf(stderr, "usage: esperar_programa PROGRAM [ARGUMENTS...]\n");
        return 2;
    }
    STARTUPINFOW inicio = {};
    inicio.cb = sizeof inicio;
    inicio.dwFlags = STARTF_USESTDHANDLES;
    inicio.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    inicio.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
    inicio.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    PROCESS_INFORMATION processo = {};
    if (!CreateProcessW(nullptr, comando, nullptr, nullptr, TRUE, 0, nullptr, nullptr, &inicio, &processo)) {
        fprintf(stderr, "esperar_programa: cannot start the program (%lu)\n", (unsigned long)GetLastError());
        return 127;
    }
    CloseHandle(processo.hThread);
    WaitForSingleObject(processo.hProcess, INFINITE);
    DWORD codigo = 1;
    GetExitCodeProcess(processo.hProcess, &codigo);
    CloseHandle(processo.hProcess);
    return (int)codigo;
}
