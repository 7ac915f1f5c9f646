/*
 * Checks the text helpers against fixed tables: base64 in both directions, trimming, bounded
 * concatenation, the space test, the folder part of a path and the text of a JSON member. The
 * texts returned by base64Decode and textoDoMembro are released with free_s, while trim,
 * concat_strings and base64Encode work in a buffer the caller supplies. Failures of concat_strings
 * are checked in the data log too, because it reports them there as well as by its return value.
 */
#include "platform/plataforma.h"

#include <cjson/cJSON.h>
#include <gtest/gtest.h>

#include <string>

#include "apoio.h"
#include "log/json.h"
#include "log/memoria.h"
#include "log/textos.h"

TEST(Base64Decode, TabelaDeCasos) {
    struct Caso {
        const char* texto;
        size_t tamanho;
        std::string esperado;
    } casos[] = {
        {"YWJj", 4, "abc"},
        {"YWI", 3, "ab"},
        {"YW=j", 4, "a"},
        {"", 0, ""},
        {"YQ==", 4, "a"},
        {"YWJjZA", 6, "abcd"},
        {"YWJjZ", 5, "abc"},     // a single leftover character yields nothing
        {"YWJj*ZGVm", 9, "abc"},  // stops at the first character outside the alphabet
        {"YWJjZGVm", 4, "abc"},   // reads at most tamanho characters
        {"w6k=", 4, "\xC3\xA9"},
        {"+/+/", 4, "\xFB\xFF\xBF"},
    };
    for (const Caso& c : casos) {
        // Starts at a length no row expects, so a value the decoder forgot to set cannot pass for
        // a right one.
        size_t n = 99;
        char* r = base64Decode(c.texto, c.tamanho, &n);
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(std::string(r, n), c.esperado) << c.texto;
        // The terminator sits after the n decoded bytes, even for empty input, so the result can
        // also be read as a C string.
        EXPECT_EQ(r[n], '\0');
        free_s(r);
    }
    // The length output is optional; without it the text can be measured only up to its first NUL.
    char* semTamanho = base64Decode("YWJj", 4, nullptr);
    EXPECT_STREQ(semTamanho, "abc");
    free_s(semTamanho);
}

TEST(Base64Decode, BytesNulosSaoDevolvidos) {
    size_t n = 0;
    char* r = base64Decode("AGEA", 4, &n);
    ASSERT_EQ(n, 3u);
    // The three bytes are 00 61 00, so strlen would say 0 and n is what gives the size. The
    // expected string needs its explicit 3 for the same reason.
    EXPECT_EQ(std::string(r, n), std::string("\0a\0", 3));
    free_s(r);
}

TEST(Base64Encode, IdaEVolta) {
    const char* textos[] = {"", "a", "ab", "abc", "test syslog", "validated", "ação ✓"};
    // A null entry means that no encoded text is compared for that row; its length and the round
    // trip are still checked.
    const char* esperados[] = {"", "YQ==", "YWI=", "YWJj", "dGVzdCBzeXNsb2c=", "dmFsaWRhdGVk", nullptr};
    for (size_t i = 0; i < sizeof textos / sizeof *textos; i++) {
        size_t n = strlen(textos[i]);
        char saida[64];
        base64Encode((const unsigned char*)textos[i], n, saida);
        // Each started group of three bytes becomes four characters: the 11 bytes of "test syslog"
        // give (13 / 3) * 4 = 16.
        EXPECT_EQ(strlen(saida), ((n + 2) / 3) * 4);
        if (esperados[i]) {
            EXPECT_STREQ(saida, esperados[i]);
        }
        char* volta = base64Decode(saida, strlen(saida), nullptr);
        EXPECT_STREQ(volta, textos[i]);
        free_s(volta);
    }
}

TEST(Trim, TabelaDeCasos) {
    struct Caso {
        const char* entrada;
        const char* esperado;
    } casos[] = {
        {"  abc \t\n", "abc"}, {"   ", ""}, {"", ""}, {"abc", "abc"},
        {"\r\n\v\f a b \r", "a b"}, {"x", "x"}, {"\xC3\xA9 ", "\xC3\xA9"},
    };
    for (const Caso& c : casos) {
        char buffer[32];
        // trim ends the text by writing a NUL over trailing blanks, so it needs a writable copy
        // and not the literal.
        strcpy(buffer, c.entrada);
        char* r = trim(buffer);
        EXPECT_STREQ(r, c.esperado) << '"' << c.entrada << '"';
        // The result points into the buffer itself, at the furthest on the terminator, so it must
        // not be freed on its own.
        EXPECT_TRUE(r >= buffer && r <= buffer + strlen(c.entrada));
    }
}

TEST(ConcatStrings, JuntaEmOrdem) {
    char buffer[16383];
    EXPECT_EQ(concat_strings(buffer, 16383, 2, "a", "b"), 1);
    EXPECT_STREQ(buffer, "ab");
    EXPECT_EQ(concat_strings(buffer, 16383, 3, "x", "", "yz"), 1);
    EXPECT_STREQ(buffer, "xyz");
    EXPECT_EQ(contarNoLogDados("Erro ao concatenar strings"), 0);
}

TEST(ConcatStrings, LimiteDoBuffer) {
    char buffer[16383];
    std::string a(16382, 'a');
    EXPECT_EQ(concat_strings(buffer, 16383, 1, a.c_str()), 1);  // 16382 + NUL fits
    EXPECT_EQ(strlen(buffer), 16382u);

    std::string metade(8000, 'm'), resto(8383, 'r');  // lengths sum to 16383
    // With its NUL the text needs 16384 bytes, one more than the buffer has. The call then fails
    // as a whole: the 8000 characters of metade would have fit, yet the buffer is left empty.
    EXPECT_EQ(concat_strings(buffer, 16383, 2, metade.c_str(), resto.c_str()), 0);
    EXPECT_STREQ(buffer, "");
    std::vector<std::string> linhas = linhasLogDados();
    ASSERT_EQ(linhas.size(), 1u);
    EXPECT_NE(linhas[0].find("[ERROR] concat_strings() - Linha 63 # Erro ao concatenar strings: " +
                             std::to_string(ERANGE) + "\n"),
              std::string::npos)
        << linhas[0];
}

TEST(ConcatStrings, ArgumentoInvalido) {
    char buffer[8] = "zzz";
    // A null among the strings also empties the buffer, dropping both the valid "a" and the
    // earlier "zzz". The logged code is EINVAL here and ERANGE for a text that is too long.
    EXPECT_EQ(concat_strings(buffer, 8, 2, "a", (const char*)nullptr), 0);
    EXPECT_STREQ(buffer, "");
    EXPECT_EQ(contarNoLogDados("Erro ao concatenar strings: " + std::to_string(EINVAL)), 1);
}

TEST(EhEspaco, OsDoLocaleC) {
    // isspace of the C locale, byte by byte, whatever the process's own locale.
    for (int c = 0; c < 256; c++) {
        int esperado = c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
        EXPECT_EQ(ehEspaco((unsigned char)c) != 0, esperado != 0) << c;
    }
}

TEST(TamanhoDaPasta, FormasDeCaminho) {
    struct {
        const char* caminho;
        size_t esperado;
    } casos[] = {
        {"", 0},
        {"vexdiagnose.json", 0},
        {"C:\\Program Files\\Vex\\vexdiagnose.exe", 21},
        {"/opt/vex/vexdiagnose", 9},
        {"misto/pasta\\arquivo", 12},
        {"pasta\\", 6},
        {"\\", 1},
        {"a\\\\b", 3},
    };
    for (auto& c : casos) {
        // The length includes the last separator, of either kind: "misto/pasta\arquivo" gives 5 +
        // 1 + 5 + 1 = 12. A path without a separator gives 0.
        EXPECT_EQ(tamanhoDaPasta(c.caminho), c.esperado) << c.caminho;
        // What is left is the file's name: no separator in it.
        EXPECT_EQ(strpbrk(c.caminho + tamanhoDaPasta(c.caminho), "/\\"), nullptr) << c.caminho;
    }
}

TEST(TextoDoMembro, TextoSemAspasORestoComoJsonCompacto) {
    cJSON* objeto = cJSON_Parse(
        "{\"texto\": \"Thu, 01 Jan 2026 10:00:00 GMT\", \"vazio\": \"\", \"numero\": 12.5, \"nulo\": null, "
        "\"logico\": true, \"lista\": [1, \"a\"], \"objeto\": {\"x\": 1}}");
    ASSERT_NE(objeto, nullptr);
    struct {
        const char* membro;
        const char* esperado;
    } casos[] = {
        {"texto", "Thu, 01 Jan 2026 10:00:00 GMT"}, {"vazio", ""}, {"numero", "12.5"}, {"nulo", "null"},
        {"logico", "true"}, {"lista", "[1,\"a\"]"}, {"objeto", "{\"x\":1}"}, {"ausente", ""},
    };
    for (auto& c : casos) {
        // For "ausente" the lookup returns null, and textoDoMembro must still hand back an
        // allocated empty text. An absent member and an empty one therefore look the same to the
        // caller.
        char* texto = textoDoMembro(cJSON_GetObjectItemCaseSensitive(objeto, c.membro));
        ASSERT_NE(texto, nullptr) << c.membro;
        EXPECT_STREQ(texto, c.esperado) << c.membro;
        free_s(texto);
    }
    cJSON_Delete(objeto);
}
