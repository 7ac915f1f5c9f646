/*
 * Converts UTF-16 units to UTF-8 and builds the process's argument vector with that conversion.
 * argumentosDoProcessoUtf8 measures each wide text up to its zero unit, takes a block large enough
 * for the worst case and has utf16ParaUtf8 fill it.
 */
#include "platform/plataforma.h"

#include "log/utf16.h"

int utf16ParaUtf8(char* saida, unsigned capacidade, const uint16_t* entrada, unsigned quantidade) {
    size_t escritos = 0;
    size_t total = 0;
    bool cheio = capacidade == 0;
    for (unsigned i = 0; i < quantidade; i++) {
        uint32_t u = entrada[i];
        unsigned char bytes[4];
        int n;
        if (u < 0x80) {
            bytes[0] = (unsigned char)u;
            n = 1;
        } else if (u < 0x800) {
            bytes[0] = (unsigned char)(0xC0 | (u >> 6));
            bytes[1] = (unsigned char)(0x80 | (u & 0x3F));
            n = 2;
        } else if (u >= 0xD800 && u <= 0xDBFF && i + 1 < quantidade && entrada[i + 1] >= 0xDC00 &&
                   entrada[i + 1] <= 0xDFFF) {
            // U+1F600 arrives as D83D DE00: 0x3D << 10 is 0xF400, and adding 0x200 and 0x10000
            // gives 0x1F600.
            uint32_t ponto = 0x10000 + ((u - 0xD800) << 10) + (entrada[i + 1] - 0xDC00u);
            i++;
            bytes[0] = (unsigned char)(0xF0 | (ponto >> 18));
            bytes[1] = (unsigned char)(0x80 | ((ponto >> 12) & 0x3F));
            bytes[2] = (unsigned char)(0x80 | ((ponto >> 6) & 0x3F));
            bytes[3] = (unsigned char)(0x80 | (ponto & 0x3F));
            n = 4;
        } else {
            // A surrogate without its partner also lands here and is encoded as it stands, in
            // three bytes.
            bytes[0] = (unsigned char)(0xE0 | (u >> 12));
            bytes[1] = (unsigned char)(0x80 | ((u >> 6) & 0x3F));
            bytes[2] = (unsigned char)(0x80 | (u & 0x3F));
            n = 3;
        }
        total += (size_t)n;
        // Once one character does not fit, nothing later is written, even if shorter, so saida
        // holds a prefix made of whole characters. total keeps counting: a result equal to
        // capacidade or above means the text was cut.
        if (cheio) continue;
        if (escritos + (size_t)n + 1 > capacidade) {
            saida[escritos] = '\0';
            cheio = true;
            continue;
        }
        memcpy(saida + escritos, bytes, (size_t)n);
        escritos += (size_t)n;
    }
    if (!cheio) saida[escritos] = '\0';
    return (int)total;
}

char** argumentosUtf8 = nullptr;

char** argumentosDoProcessoUtf8(int* argc) {
    uint16_t** largos = nullptr;
    int quantidade = platArgumentosLargos(&largos);
    *argc = quantidade;
    // The vector and its texts live until the process ends.
    char** argv = (char**)platMalloc(((size_t)quantidade + 1) * sizeof(char*));
    if (!argv) return nullptr;
    for (int i = 0; i < quantidade; i++) {
        size_t tamanho = 0;
        if (largos && largos[i])
            while (largos[i][tamanho]) tamanho++;
        // Five bytes per unit always hold the conversion, so it is never cut.
        argv[i] = (char*)platMalloc(5 * tamanho + 1);
        if (!argv[i]) return nullptr;
        int n = utf16ParaUtf8(argv[i], (unsigned)(5 * tamanho + 1), tamanho ? largos[i] : nullptr, (unsigned)tamanho);
        argv[i][n] = '\0';
    }
    argv[quantidade] = nullptr;
    return argv;
}
