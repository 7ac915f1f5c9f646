#include "platform/plataforma.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "client/desembaralhamento.h"
#include "log/log.h"
#include "suporte/entrada_dados.h"

// The reader of entries as it was before it checked the bytes while taking them: every
// byte checked against the scrambled alphabet first, then the client's first stage
// field by field. The one-pass reader must give the same answer for any line at all.
static long desembaralharComoAntes(const char* linha, size_t tamanho, char* plano) {
    for (size_t i = 0; i < tamanho; i++) {
        unsigned char c = (unsigned char)linha[i];
        if (!((c >= '0' && c <= '9') || c == '-' || c == '/')) return -1;
    }
    EstadoCampos estado;
    size_t n = desembaralharCampos(linha, tamanho, CHAVE_EMBARALHAMENTO_LOG, plano, TAMANHO_MAXIMO_ENTRADA, &estado);
    if (estado != CAMPOS_COMPLETOS || n == 0) return -1;
    return (long)n;
}

static std::string embaralhar(const std::string& plano) {
    std::vector<char> saida(12 * plano.size() + 1);
    size_t n = embaralharLinhaLog(plano.data(), plano.size(), saida.data(), saida.size());
    return std::string(saida.data(), n);
}

// Both readers on one line; returns the count the new one gave.
static long compararLeitores(const std::string& linha) {
    static std::vector<char> antes(TAMANHO_MAXIMO_ENTRADA), agora(TAMANHO_MAXIMO_ENTRADA);
    long esperado = desembaralharComoAntes(linha.data(), linha.size(), antes.data());
    // The line alone in a block of its own size, so that a read past either end is seen
    // by the sanitizers.
    std::vector<char> so(linha.begin(), linha.end());
    long obtido = desembaralharEntrada(so.data(), so.size(), agora.data());
    EXPECT_EQ(obtido, esperado) << linha.substr(0, 200) << (linha.size() > 200 ? "..." : "");
    if (obtido == esperado && obtido > 0) {
        EXPECT_TRUE(memcmp(antes.data(), agora.data(), (size_t)obtido) == 0) << linha.substr(0, 200);
    }
    return obtido;
}

TEST(EntradaDados, LinhasDoLoggerComoAntes) {
    // Plain lines of every length up to the logger's limit, any byte value, fields of
    // both signs and of one to five digits.
    std::mt19937 sorteio(20240517);
    for (int k = 0; k < 3000; k++) {
        size_t tamanho = k < 300 ? (size_t)k + 1 : 1 + sorteio() % (k % 10 == 0 ? 4094 : 300);
        std::string plano(tamanho, ' ');
        for (char& c : plano) c = k % 3 ? (char)(' ' + sorteio() % 95) : (char)(sorteio() % 256);
        std::string linha = embaralhar(plano);
        long n = compararLeitores(linha);
        ASSERT_EQ(n, (long)tamanho) << k;
    }
}

TEST(EntradaDados, LinhasDanificadasComoAntes) {
    // Lines of the logger damaged at random (a byte replaced, lost or doubled, the line
    // cut or joined), and lines made of the scrambled alphabet with a few strangers.
    const std::string alfabeto = "0123456789-/+ x.\x80\t";
    std::mt19937 sorteio(1912);
    std::vector<std::string> boas;
    for (int k = 0; k < 40; k++) {
        std::string plano;
        size_t tamanho = 1 + sorteio() % 200;
        for (size_t i = 0; i < tamanho; i++) plano += (char)(sorteio() % 256);
        boas.push_back(embaralhar(plano));
    }
    int aceitas = 0, recusadas = 0;
    for (int k = 0; k < 20000; k++) {
        std::string linha = boas[sorteio() % boas.size()];
        int danos = 1 + (int)(sorteio() % 3);
        for (int d = 0; d < danos && !linha.empty(); d++) {
            size_t p = sorteio() % linha.size();
            switch (sorteio() % 7) {
                case 0: linha[p] = alfabeto[sorteio() % alfabeto.size()]; break;
                case 1: linha.erase(p, 1); break;
                case 2: linha.insert(p, 1, linha[p]); break;
                case 3: linha.resize(p); break;
                case 4: linha += "/" + boas[sorteio() % boas.size()]; break;
                case 5: linha.insert(p, std::string(1 + sorteio() % 20, '0' + (char)(sorteio() % 10))); break;
                default: linha.insert(p, "/"); break;
            }
        }
        (compararLeitores(linha) > 0 ? aceitas : recusadas)++;
    }
    // Both kinds came up often enough to matter.
    EXPECT_GT(aceitas, 2000);
    EXPECT_GT(recusadas, 2000);
    for (int k = 0; k < 20000; k++) {
        std::string linha(sorteio() % 150, ' ');
        for (char& c : linha) c = sorteio() % 50 ? "0123456789-/"[sorteio() % 12] : alfabeto[sorteio() % alfabeto.size()];
        compararLeitores(linha);
    }
}

TEST(EntradaDados, CamposNaBeiraDaForma) {
    std::string longa = embaralhar(std::string(100, 'a'));
    struct Caso {
        std::string linha;
    } casos[] = {
        {""},
        {"/"},
        {"-"},
        {"623"},
        {"623/"},
        {"/623"},
        {"623//566"},
        {"-/566"},
        {"--623/566"},
        {"6-23/566"},
        {"623-/566"},
        {"12345678/566"},
        {"123456789/566"},     // nine digits are read in the one pass
        {"-123456789/566"},
        {"1234567890/566"},    // ten take the general way
        {"-1234567890/566"},
        {"4294967296/566"},    // past 32 bits
        {"566/1234567890"},
        {"99999999999999999/566"},
        {"999999999999999999/566"},
        {"9223372036854775807/566"},
        {"9223372036854775808/566"},
        {"-9223372036854775808/566"},
        {"00000000000000000000000623/566"},
        {"-0/0/-0"},
        {longa + "/"},
        {"/" + longa},
        {longa.substr(0, 63)},
        {longa.substr(0, 64)},
        {longa.substr(0, 65)},
        {longa + "/99999999"},
        {longa + "/999999999"},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.linha.substr(0, 40));
        compararLeitores(c.linha);
    }
    // Where the entry's buffer runs out: as many fields as it holds are whole, one
    // more is not an entry.
    for (size_t campos : {TAMANHO_MAXIMO_ENTRADA - 64, TAMANHO_MAXIMO_ENTRADA - 1, TAMANHO_MAXIMO_ENTRADA,
                          TAMANHO_MAXIMO_ENTRADA + 1}) {
        std::string linha;
        for (size_t i = 0; i < campos; i++) linha += i ? "/700" : "700";
        SCOPED_TRACE(campos);
        EXPECT_EQ(compararLeitores(linha), campos <= TAMANHO_MAXIMO_ENTRADA ? (long)campos : -1);
    }
}
