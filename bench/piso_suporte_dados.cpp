// The least a reader of the data log has to do: every number of every line parsed
// by hand, turned back into its byte and the plain lines written out. No check of
// any kind, no line form, no escaping. The support program's "dados" is measured
// against it.
//
//     piso_suporte_dados FILE > OUT
#include <cstdint>
#include <cstdio>
#include <cstdlib>

static const int DIVISOR = 7;  // the data log's scrambling factor
static const int CHAVE = 13;   // and its key

int main(int argc, char** argv) {
    if (argc != 2) {
        fputs("usage: piso_suporte_dados FILE\n", stderr);
        return 2;
    }
    FILE* f = fopen(argv[1], "rb");
    if (!f) {
        perror(argv[1]);
        return 1;
    }
    static unsigned char bloco[1 << 20];
    static char linha[1 << 16];
    int32_t i = 0, n = 0;
    int negativo = 0;
    size_t lidos;
    while ((lidos = fread(bloco, 1, sizeof bloco, f)) > 0) {
        for (size_t k = 0; k < lidos; k++) {
            unsigned c = bloco[k];
            if (c - '0' < 10u) {
                n = n * 10 + (int32_t)(c - '0');
                continue;
            }
            if (c == '-') {
                negativo = 1;
                continue;
            }
            // "/" or the line end: the number is whole.
            int32_t valor = negativo ? -n : n;
            if (i < (int32_t)sizeof linha) linha[i] = (char)((i + valor / CHAVE) / DIVISOR);
            i++;
            n = 0;
            negativo = 0;
            if (c == '\n') {
                // The last number was the plain line's own line feed.
                fwrite(linha, 1, (size_t)(i < (int32_t)sizeof linha ? i : (int32_t)sizeof linha), stdout);
                i = 0;
            }
        }
    }
    fclose(f);
    return 0;
}
