#include "platform/plataforma.h"
#include "platform/plat_texto.h"

#include <gtest/gtest.h>

#include <string>

#include "log/escapar.h"

static std::string escapar(const std::string& texto, size_t capacidade = 1 << 16) {
    std::string saida(capacidade, '#');
    size_t n = escaparTexto(texto.data(), texto.size(), &saida[0], capacidade);
    EXPECT_EQ(saida[n], '\0');
    return saida.substr(0, n);
}

// What a log line may hold: valid UTF-8, no control byte but the tab.
static bool linhaLimpa(const std::string& t) {
    const unsigned char* p = (const unsigned char*)t.data();
    for (size_t i = 0; i < t.size();) {
        if ((p[i] < 0x20 && p[i] != '\t') || p[i] == 0x7F) return false;
        int n = platSequenciaUtf8(p + i, t.size() - i, nullptr);
        if (n == 0) return false;
        i += (size_t)n;
    }
    return true;
}

// The bytes back from their escapes (for texts with no backslash of their own).
static std::string desfazer(const std::string& t) {
    std::string saida;
    for (size_t i = 0; i < t.size(); i++) {
        if (t[i] != '\\') { saida += t[i]; continue; }
        char c = t[++i];
        if (c == 'n') saida += '\n';
        else if (c == 'r') saida += '\r';
        else if (c == 'x') saida += (char)std::stoi(t.substr(i + 1, 2), nullptr, 16), i += 2;
        else ADD_FAILURE() << "unknown escape in " << t;
    }
    return saida;
}

TEST(EscaparTexto, TabelaDeCasos) {
    struct Caso {
        const char* nome;
        std::string entrada, esperado;
    } casos[] = {
        {"linha forjada", "html\nFeb 01 10:00:00 # FINALIZANDO TESTE: chk_tls  ACTION: files",
         "html\\nFeb 01 10:00:00 # FINALIZANDO TESTE: chk_tls  ACTION: files"},
        {"CR LF", "<html>\r\n</html>\r\n", "<html>\\r\\n</html>\\r\\n"},
        {"outros bytes de controle", "a\x01" "b\x1B[31m\x1F\x0B\x0C", "a\\x01b\\x1B[31m\\x1F\\x0B\\x0C"},
        {"NUL no meio", std::string("a\0b", 3), "a\\x00b"},
        {"tab fica", "chave\tvalor", "chave\tvalor"},
        {"DEL", "a\x7F" "b", "a\\x7Fb"},
        {"sequencia cortada no fim", "caf\xC3", "caf\\xC3"},
        {"sequencia de tres cortada", "\xE2\x82" "x", "\\xE2\\x82x"},
        {"forma longa demais", "\xC0\xAF \xE0\x80\xAF \xC1\xBF", "\\xC0\\xAF \\xE0\\x80\\xAF \\xC1\\xBF"},
        {"continuacao solta", "p\xA9gina", "p\\xA9gina"},
        {"difere dentro da letra", "verifica\xC3\xA7\xC3", "verifica\xC3\xA7\\xC3"},
        {"metade de um par UTF-16", "\xED\xA0\x80", "\\xED\\xA0\\x80"},
        {"alem de U+10FFFF", "\xF4\x90\x80\x80", "\\xF4\\x90\\x80\\x80"},
        {"portugues fica", "Não há conexão: ação, é, ü, ç, ã, õ, Ê, ✓, 😀",
         "Não há conexão: ação, é, ü, ç, ã, õ, Ê, ✓, 😀"},
        {"barra invertida fica", "C:\\Arquivos\\x41\\n", "C:\\Arquivos\\x41\\n"},
        {"vazio", "", ""},
        {"ASCII longo", std::string(100, 'a') + "\n" + std::string(13, 'b'),
         std::string(100, 'a') + "\\n" + std::string(13, 'b')},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        std::string escapado = escapar(c.entrada);
        EXPECT_EQ(escapado, c.esperado);
        EXPECT_TRUE(linhaLimpa(escapado));
        // Once escaped, a text goes through again as it is.
        EXPECT_EQ(escapar(escapado), escapado);
    }
}

TEST(EscaparTexto, CadaPosicaoDaPalavra) {
    // Whole words of plain text go by at once: a byte to escape is found at every
    // place in them, and every kind of byte at every place comes back.
    const unsigned char especiais[] = {0x00, 0x01, '\n', '\r', 0x1F, 0x7F, 0x80, 0xA9, 0xC3, 0xFF};
    for (size_t posicao = 0; posicao < 24; posicao++)
        for (unsigned char b : especiais) {
            std::string entrada(24, 'z');
            entrada[posicao] = (char)b;
            std::string escapado = escapar(entrada);
            EXPECT_TRUE(linhaLimpa(escapado)) << posicao << " " << (int)b;
            EXPECT_EQ(desfazer(escapado), entrada) << posicao << " " << (int)b;
        }
}

TEST(EscaparTexto, TodoParDeBytesVoltaInteiro) {
    // Every pair of bytes after an accented letter and before plain text: the escaped
    // text is a clean line and gives the bytes back.
    for (int a = 0; a < 256; a++)
        for (int b = 0; b < 256; b++) {
            if (a == '\\' || b == '\\') continue;
            std::string entrada = "é";
            entrada += (char)a;
            entrada += (char)b;
            entrada += "ok";
            std::string escapado = escapar(entrada);
            ASSERT_TRUE(linhaLimpa(escapado)) << a << " " << b;
            ASSERT_EQ(desfazer(escapado), entrada) << a << " " << b;
        }
}

TEST(EscaparTexto, CorteNuncaParteEscapeNemLetra) {
    struct Caso {
        std::string entrada;
        size_t capacidade;
        std::string esperado;
    } casos[] = {
        {"abc", 0, ""},  // nothing written, not even the NUL
        {"abc", 1, ""},
        {"abcdef", 4, "abc"},
        {"ab\n", 4, "ab"},           // "\\n" does not fit whole
        {"ab\n", 5, "ab\\n"},
        {"ab\x01", 6, "ab"},         // nor "\\x01"
        {"ab\x01", 7, "ab\\x01"},
        {"aé", 3, "a"},              // nor the two bytes of é
        {"aé", 4, "aé"},
        {"a😀", 5, "a"},
        {"a\xC3", 5, "a"},
        {"a\xC3", 6, "a\\xC3"},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.entrada + " em " + std::to_string(c.capacidade));
        char saida[16];
        memset(saida, '#', sizeof saida);
        size_t n = escaparTexto(c.entrada.data(), c.entrada.size(), saida, c.capacidade);
        EXPECT_EQ(std::string(saida, n), c.esperado);
        if (c.capacidade > 0) {
            EXPECT_EQ(saida[n], '\0');
        }
        EXPECT_EQ(saida[c.capacidade], '#');  // never past the capacity
    }
}

// A piece shown between quotes in a cause: its own quotes, backslashes and tabs are
// escaped too, and a cut at the capacity keeps whole escapes and letters.
TEST(EscaparTrecho, AspasEBarrasNaoFecham) {
    struct Caso {
        std::string entrada;
        size_t capacidade;
        std::string esperado;
    };
    const Caso casos[] = {
        {"negado\r\n\x01\"fim\" \\ x", 64, "negado\\r\\n\\x01\\\"fim\\\" \\\\ x"},
        {"a\tb", 64, "a\\tb"},
        {"ção \xFF\"", 64, "ção \\xFF\\\""},
        {"ab\"cd", 4, "ab"},      // the escaped quote does not fit: the piece stops before it
        {"ab\"cd", 5, "ab\\\""},
        {"\"ção", 5, "\\\"ç"},
        {"\"ção", 4, "\\\""},     // no half letter
        {"", 8, ""},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.entrada + " em " + std::to_string(c.capacidade));
        std::string saida(c.capacidade + 1, '#');
        size_t n = escaparTrecho(c.entrada.data(), c.entrada.size(), &saida[0], c.capacidade);
        EXPECT_EQ(saida.substr(0, n), c.esperado);
        EXPECT_EQ(saida[n], '\0');
        EXPECT_EQ(saida[c.capacidade], '#');
    }
}
