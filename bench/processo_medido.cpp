/*
 * Forks and executes one program, waits for it, and returns its wall time, start-up included, with
 * its peak memory.
 */
#include "processo_medido.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>

double agoraSegundos() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

Medida medirProcesso(const std::vector<std::string>& argumentos, const std::string& saida) {
    // Text still buffered here would otherwise come out after the child's when both share standard
    // output.
    fflush(stdout);
    double inicio = agoraSegundos();
    pid_t pid = fork();
    if (pid == 0) {
        if (!saida.empty()) {
            int fd = open(saida.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (fd < 0 || dup2(fd, 1) < 0) _exit(126);
        }
        std::vector<char*> v;
        for (const std::string& a : argumentos) v.push_back(const_cast<char*>(a.c_str()));
        v.push_back(nullptr);
        execvp(v[0], v.data());
        // Reached only when execvp fails; _exit skips the parent's inherited exit handlers.
        _exit(127);
    }
    int estado = 0;
    struct rusage uso = {};
    wait4(pid, &estado, 0, &uso);
    double segundos = agoraSegundos() - inicio;
    if (!WIFEXITED(estado) || WEXITSTATUS(estado) != 0) fprintf(stderr, "%s failed\n", argumentos[0].c_str());
    // Linux gives ru_maxrss in KiB: 2048 becomes 2.0.
    return {segundos, (double)uso.ru_maxrss / 1024.0};
}
