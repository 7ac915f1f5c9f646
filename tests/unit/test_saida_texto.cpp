#include "platform/plataforma.h"

#include <gtest/gtest.h>

#include <string>

#include "suporte/saida_texto.h"

static std::string escrito(const std::string& texto) {
    FILE* f = tmpfile();
    EXPECT_NE(f, nullptr);
    if (!f) return "";
    escreverEscapado(f, texto.data(), texto.size());
    std::string lido((size_t)ftell(f), '\0');
    rewind(f);
    size_t n = fread(&lido[0], 1, lido.size(), f);
    fclose(f);
    lido.resize(n);
    return lido;
}

// The escaping spelled out byte by byte.
static std::string esperado(const std::string& texto) {
    std::string s;
    for (unsigned char c : texto) {
        char x[8];
        if (c >= 0x20 || c == '\t') s += (char)c;
        else if (c == '\n') s += "\\n";
        else if (c == '\r') s += "\\r";
        else {
            snprintf(x, sizeof x, "\\x%02X", c);
            s += x;
        }
    }
    return s;
}

TEST(SaidaTexto, ControlesEmQualquerPosicaoDaPalavra) {
    // Plain text is passed over a word at a time: each control byte (and the tab, which
    // stays) at every place of the words and of the short tail, alone and in pairs.
    const std::string especiais = std::string("\n\r\t\x01\x1f\x00", 6);
    const std::string fundo = "abc \x7f\xc3\xa7\xff de_fgh-ij+klmnop";
    for (size_t tamanho = 0; tamanho <= 20; tamanho++) {
        std::string base = fundo.substr(0, tamanho);
        EXPECT_EQ(escrito(base), base);
        for (size_t p = 0; p < tamanho; p++) {
            for (char c : especiais) {
                std::string t = base;
                t[p] = c;
                EXPECT_EQ(escrito(t), esperado(t)) << tamanho << " " << p << " " << (int)c;
                if (p + 9 < tamanho) {
                    t[p + 9] = '\x02';
                    EXPECT_EQ(escrito(t), esperado(t)) << tamanho << " " << p;
                }
            }
        }
    }
    EXPECT_EQ(escrito(std::string("a\0b\n", 4)), "a\\x00b\\n");
}
