#include "platform/plataforma.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "apoio.h"
#include "apoio_cliente.h"
#include "client/desembaralhamento.h"
#include "log/log.h"
#include "log/memoria.h"

// The decoded text, or "<NULL>".
static std::string desembaralhar(const std::string& crypto, int32_t chave) {
    char* texto = desencriptarEDecriptarBase64(mallocString(crypto.c_str()), chave);
    if (!texto) return "<NULL>";
    std::string s(texto);
    free_s(texto);
    return s;
}

TEST(Desembaralhamento, IdaEVoltaPelaFerramentaDosTestes) {
    std::string longo;
    for (int i = 0; i < 700; i++) longo += (char)('a' + i % 26);
    struct Caso {
        std::string plano;
        long long id;
    } casos[] = {
        {"failover=1\nconnect=srv1:443\n", 1},
        {"ação, pão e café: ÇÉÜ\n", 123456},
        {"\x80\xff\xfe bytes altos \x81", 7},
        {longo, 2147483647},  // far positions: the fields become negative
        {"connect = a=b\n", 99},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.plano.substr(0, 40));
        std::string embaralhado = embaralharComFerramenta(c.plano, c.id);
        ASSERT_FALSE(embaralhado.empty());
        EXPECT_EQ(desembaralhar(embaralhado, (int32_t)c.id), c.plano);
        // A different id gives something else (a near one may not: the quotient
        // hardly moves).
        EXPECT_NE(desembaralhar(embaralhado, (int32_t)(c.id > 2 ? c.id / 2 : 3)), c.plano);
    }
    std::string negativos = embaralharComFerramenta(longo, 5);
    EXPECT_NE(negativos.find("/-"), std::string::npos);
    EXPECT_EQ(desembaralhar(negativos, 5), longo);
    EXPECT_EQ(linhasLogDados().size(), 0u);  // nothing of the texts is logged
}

TEST(Desembaralhamento, CamposComoOLeitorDeInteirosOsLe) {
    // "YQ" with id 1 ("a"): 7 x 89 - 0 = 623 and 7 x 81 - 1 = 566.
    struct Caso {
        const char* crypto;
        int32_t chave;
        const char* esperado;
    } casos[] = {
        {"623//566//", 1, "a"},            // runs of "/" are one separator
        {"///623/566/", 1, "a"},
        {" +623/ 566abc", 1, "a"},         // white space and a sign; digits up to a non-digit
        {"1246/1132/", 2, "a"},            // the quotient by the id
        {"1247/1133/", 2, "a"},            // truncated toward zero
        {"623/566/xyz/", 1, "a"},          // no digits give 0: (2 + 0) / 7 = 0 ends the text
        {"00623/0566", 1, "a"},            // ten characters are enough
        // The low 8 bits of (2^63 - 1) / 7 are "I": "IQ" is "!".
        {"9223372036854775807/566/////", 1, "!"},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.crypto);
        EXPECT_EQ(desembaralhar(c.crypto, c.chave), c.esperado);
    }
}

TEST(Desembaralhamento, Recusas) {
    struct Caso {
        const char* crypto;
        int32_t chave;
        const char* mensagem;
    } casos[] = {
        {"0623/0566", 1, "[ERROR] desencriptarEDecriptarBase64() - Linha 106 # crypto ou key invalida\n"},
        {"623/566", 1, "[ERROR] desencriptarEDecriptarBase64() - Linha 106 # crypto ou key invalida\n"},
        {"00623/0566", 0, "[ERROR] desencriptarEDecriptarBase64() - Linha 106 # crypto ou key invalida\n"},
        {"00623/0566", -5, "[ERROR] desencriptarEDecriptarBase64() - Linha 106 # crypto ou key invalida\n"},
        {"623/9223372036854775808/", 1,
         "[ERROR] desencriptarEDecriptarBase64() - Linha 121 # campo 1 fora do intervalo de 64 bits\n"},
        {"-9223372036854775809/566/", 1,
         "[ERROR] desencriptarEDecriptarBase64() - Linha 121 # campo 0 fora do intervalo de 64 bits\n"},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.crypto);
        int antes = contarNoLogDados(c.mensagem);
        EXPECT_EQ(desembaralhar(c.crypto, c.chave), "<NULL>");
        EXPECT_EQ(contarNoLogDados(c.mensagem), antes + 1);
    }
    EXPECT_EQ(desencriptarEDecriptarBase64(nullptr, 1), nullptr);
}

TEST(Desembaralhamento, MaisCamposQueOBufferDeTrabalho) {
    // 37500 bytes are 50000 Base64 characters: one more than the buffer holds with
    // its terminator. The text is cut there and judged as it is.
    std::string plano;
    for (int i = 0; i < 37500; i++) plano += (char)('A' + i % 23);
    std::string embaralhado = embaralharComFerramenta(plano, 3);
    std::string cortado = desembaralhar(embaralhado, 3);
    EXPECT_EQ(cortado.size(), 37499u);
    EXPECT_TRUE(cortado == plano.substr(0, 37499));
    EXPECT_EQ(contarNoLogDados("[ERROR] desencriptarEDecriptarBase64() - Linha 126 # "
                               "texto embaralhado maior que 49999 caracteres, cortado\n"),
              1);
    // 49996 characters fit whole.
    std::string cabe = plano.substr(0, 37497);
    EXPECT_TRUE(desembaralhar(embaralharComFerramenta(cabe, 3), 3) == cabe);
    EXPECT_EQ(contarNoLogDados("texto embaralhado maior"), 1);
}

TEST(Desembaralhamento, SemMemoria) {
    struct Caso {
        size_t tamanho;  // the allocation that fails
    } casos[] = {{50000}, {(2 + 3) / 4 * 3 + 1}};  // the work buffer; the decoded text of two fields
    static size_t alvo;
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.tamanho);
        char* crypto = mallocString("00623/0566");  // taken over even when it fails
        alvo = c.tamanho;
        int antes = contarNoLogDados("[ERROR] logME() - Linha 284 # falha ao alocar memoria\n");
        falharAlocacoes([](size_t, size_t tamanho) { return tamanho == alvo; });
        char* texto = desencriptarEDecriptarBase64(crypto, 1);
        restaurarChamadas();
        EXPECT_EQ(texto, nullptr);
        EXPECT_EQ(contarNoLogDados("[ERROR] logME() - Linha 284 # falha ao alocar memoria\n"), antes + 1);
        EXPECT_EQ(contarNoLogDados("[ERROR] logME() - Linha 285 # retornando NULL\n"), antes + 1);
    }
}

TEST(Desembaralhamento, PrimeiroEstagioComAChaveDoLog) {
    // Every byte value at near and far positions comes back from the data log's
    // scrambling through the first stage alone.
    std::string plano;
    for (int i = 0; i < 4094; i++) plano += (char)(i % 256);
    std::vector<char> embaralhado(12 * plano.size() + 1);
    size_t n = embaralharLinhaLog(plano.data(), plano.size(), embaralhado.data(), embaralhado.size());
    std::vector<char> volta(plano.size() + 10);
    EstadoCampos estado;
    size_t m = desembaralharCampos(embaralhado.data(), n, CHAVE_EMBARALHAMENTO_LOG, volta.data(), volta.size(), &estado);
    EXPECT_EQ(estado, CAMPOS_COMPLETOS);
    ASSERT_EQ(m, plano.size());
    EXPECT_TRUE(std::string(volta.data(), m) == plano);

    struct Caso {
        const char* texto;
        int32_t chave;
        size_t capacidade;
        size_t escritos;
        EstadoCampos estado;
    } casos[] = {
        {"623/566/623/566", 1, 2, 2, CAMPOS_CORTADOS},
        {"623/566", 1, 2, 2, CAMPOS_COMPLETOS},  // exactly full is whole
        {"623/99999999999999999999/566", 1, 10, 1, CAMPO_FORA_DO_INTERVALO},
        {"623/566", 0, 10, 0, CAMPOS_CHAVE_INVALIDA},
        {"///", 1, 10, 0, CAMPOS_COMPLETOS},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.texto);
        char saida[16];
        EXPECT_EQ(desembaralharCampos(c.texto, strlen(c.texto), c.chave, saida, c.capacidade, &estado), c.escritos);
        EXPECT_EQ(estado, c.estado);
    }
    // Only the given length is read: the rest of the text is not a field.
    char saida[4];
    EXPECT_EQ(desembaralharCampos("623/566/623", 7, 1, saida, sizeof saida, &estado), 2u);
    EXPECT_EQ(linhasLogDados().size(), 0u);  // the stage itself logs nothing
}
