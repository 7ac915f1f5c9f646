/* The floor of the log cut: only the work that cannot be left out. Reads the log
 * backwards in 4 MiB blocks, finds each line with memrchr and parses its timestamp in
 * place ("2024.05.17 08:03:11", taken as UTC: no zone lookup), stopping at the first
 * line older than the window or after N lines. With OUT, writes the lines it passed,
 * newest first, through one buffer (the extract's work).
 *
 *     piso_corte FILE N HOURS [OUT]
 *
 * Lines split across blocks are handled by moving the block's start; the generated
 * logs have no NULs and no line longer than a block. */
#define _GNU_SOURCE
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

#define BLOCO (4 << 20)

static long long diasCivis(int a, int m, int d) {
    a -= m <= 2;
    long long era = (a >= 0 ? a : a - 399) / 400;
    unsigned ae = (unsigned)(a - era * 400);
    unsigned da = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    unsigned de = ae * 365 + ae / 4 - ae / 100 + da;
    return era * 146097 + (long long)de - 719468;
}

static int dois(const char* p) { return (p[0] - '0') * 10 + (p[1] - '0'); }

int main(int argc, char** argv) {
    if (argc < 4) return 2;
    int fd = open(argv[1], O_RDONLY);
    if (fd < 0) return 1;
    long long limite = atoll(argv[2]);
    long long janela = (long long)(atof(argv[3]) * 3600.0);
    FILE* saida = argc > 4 ? fopen(argv[4], "wb") : NULL;
    static char escrita[1 << 20];
    size_t usado = 0;
    static char bloco[BLOCO];
    long long fim = lseek(fd, 0, SEEK_END), agora = (long long)time(NULL), linhas = 0;
    /* The generator writes standard-time fields: read back with the same offset. */
    tzset();
    agora -= timezone;
    int parar = 0;
    while (fim > 0 && !parar) {
        long long inicio = fim > BLOCO ? fim - BLOCO : 0;
        size_t n = (size_t)(fim - inicio);
        if (pread(fd, bloco, n, inicio) != (ssize_t)n) return 1;
        const char* fimLinha = bloco + n;
        for (;;) {
            const char* q = memrchr(bloco, '\n', (size_t)(fimLinha - bloco));
            if (!q || (inicio == 0 && q == bloco)) break;
            const char* l = q + 1;
            size_t tamanho = (size_t)(fimLinha - l);
            if (tamanho >= 19 && l[4] == '.') {
                long long t = diasCivis((l[0] - '0') * 1000 + (l[1] - '0') * 100 + dois(l + 2), dois(l + 5), dois(l + 8)) *
                                  86400 + dois(l + 11) * 3600 + dois(l + 14) * 60 + dois(l + 17);
                if (agora - t > janela || linhas == limite) {
                    parar = 1;
                    break;
                }
                linhas++;
                if (saida) {
                    if (usado + tamanho + 1 > sizeof escrita) {
                        fwrite(escrita, 1, usado, saida);
                        usado = 0;
                    }
                    memcpy(escrita + usado, l, tamanho);
                    usado += tamanho;
                    escrita[usado++] = '\n';
                }
            }
            fimLinha = q;
        }
        /* The next block ends where the line at hand starts. */
        fim = inicio + (fimLinha - bloco);
        if (inicio == 0) break;
    }
    if (saida) {
        fwrite(escrita, 1, usado, saida);
        fclose(saida);
    }
    printf("%lld\n", linhas);
    return 0;
}
