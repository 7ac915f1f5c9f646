#include "platform/plataforma.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "apoio.h"
#include "apoio_cliente.h"
#include "client/configuracao_cliente.h"
#include "log/memoria.h"

static const char* const PAR_LOGME[] = {"[ERROR] logME() - Linha 284 # falha ao alocar memoria\n",
                                        "[ERROR] logME() - Linha 285 # retornando NULL\n"};

static void liberar(ConnectConfig& c) {
    for (int i = 0; i < c.count; i++) free_s(c.connect[i]);
    if (c.outPutFile) free_s(c.outPutFile);
}

TEST(ParseConnectConfig, Linhas) {
    struct Caso {
        const char* nome;
        const char* texto;
        std::vector<std::string> servidores;
        const char* saida;  // nullptr: none
    } casos[] = {
        {"tres servidores em ordem", "failover=1\nconnect=a:1\nconnect=b:2\nconnect=c:3\noutput=out.log\n",
         {"a:1", "b:2", "c:3"}, "out.log"},
        {"espacos em volta", "  connect  =  srv 1  \t\r\n\toutput= o.log \n", {"srv 1"}, "o.log"},
        {"Connect com maiuscula", "Connect=x\nCONNECT=y\nconnect=z\n", {"z"}, nullptr},
        {"valor com igual", "connect=a=b\noutput==o.log==x\n", {"a"}, "o.log"},
        {"iguais na frente", "==connect=s\n", {"s"}, nullptr},
        {"sem valor", "connect=\nconnect\n=connect\nconnect = \n", {}, nullptr},
        {"ultima linha sem fim", "connect=a\nconnect=b", {"a"}, nullptr},
        {"sem fim de linha algum", "connect=a", {}, nullptr},
        {"output posterior vence", "output=a.log\noutput=b.log\n", {}, "b.log"},
        {"outras linhas ignoradas", "debug=1\n# comentario\n\n   \nTIMEOUTconnect=5\n", {}, nullptr},
        {"CR LF", "connect=a\r\noutput=o.log\r\n", {"a"}, "o.log"},
        // Outside the client's folder: refused, as if the line were not there.
        {"output absoluto", "output=/etc/passwd\n", {}, nullptr},
        {"output com barra invertida", "output=\\Windows\\win.ini\n", {}, nullptr},
        {"output com unidade", "output=C:\\dados\\x.log\n", {}, nullptr},
        {"output so com unidade", "output=d:x.log\n", {}, nullptr},
        {"output subindo", "output=..\\..\\segredo.txt\n", {}, nullptr},
        {"output subindo no meio", "output=logs/../../x.log\n", {}, nullptr},
        {"output com ponto e espaco", "output=logs\\.. \\x.log\n", {}, nullptr},
        {"recusado nao apaga o anterior", "output=bom.log\noutput=../mau.log\n", {}, "bom.log"},
        {"nomes com pontos", "output=logs\\..saida..log\n", {}, "logs\\..saida..log"},
        {"subpasta", "output=logs/saida.log\n", {}, "logs/saida.log"},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        ConnectConfig config;
        memset(&config, 0, sizeof config);
        std::string texto = c.texto;
        parseConnectConfig(texto.data(), &config);
        EXPECT_EQ(texto, c.texto);  // the text is left as it was
        ASSERT_EQ(config.count, (int)c.servidores.size());
        for (int i = 0; i < config.count; i++) EXPECT_STREQ(config.connect[i], c.servidores[i].c_str());
        if (c.saida) EXPECT_STREQ(config.outPutFile, c.saida);
        else EXPECT_EQ(config.outPutFile, nullptr);
        liberar(config);
    }
    EXPECT_EQ(contarNoLogDados("[WARNING] parseConnectConfig() - Linha 50 # valor de output fora da pasta do cliente "
                               "recusado: "),
              8);
}

TEST(ParseConnectConfig, VigesimoPrimeiroServidorIgnorado) {
    std::string texto;
    for (int i = 1; i <= 22; i++) texto += "connect=srv" + std::to_string(i) + "\n";
    ConnectConfig config;
    memset(&config, 0, sizeof config);
    parseConnectConfig(texto.data(), &config);
    ASSERT_EQ(config.count, 20);
    EXPECT_STREQ(config.connect[19], "srv20");
    EXPECT_EQ(contarNoLogDados("[WARNING] parseConnectConfig() - Linha 40 # linha connect alem do limite de 20 "
                               "servidores ignorada: srv21\n"),
              1);
    EXPECT_EQ(contarNoLogDados("servidores ignorada: srv22\n"), 1);
    liberar(config);
}

TEST(GetCrypto, ConteudoSemAQuebraFinal) {
    std::string pasta = criarPastaCliente();
    struct Caso {
        std::string conteudo;
        std::string esperado;
    } casos[] = {{"12/34/56\n", "12/34/56"}, {"12/34/56", "12/34/56"}, {"x", "x"},   {"a\r\n", "a"},
                 {"a\n\n", "a\n"},         {"a\r", "a\r"},         {"\n", ""},    {"\r\n", ""},
                 {"a\n\r", "a\n\r"}};
    for (const Caso& c : casos) {
        escreverArquivo(pasta + "/crypto.txt", c.conteudo);
        char* texto = getCrypto();
        ASSERT_NE(texto, nullptr);
        EXPECT_EQ(std::string(texto), c.esperado);
        free_s(texto);
    }
}

TEST(GetCrypto, Falhas) {
    std::string pasta = criarPastaCliente();
    std::string caminho = std::string(getenv("PROGRAMFILES")) + "\\Norvane\\DEZAVEVUZ\\crypto.txt";
    EXPECT_EQ(getCrypto(), nullptr);
    EXPECT_EQ(contarNoLogDados("[ERROR] getCrypto() - Linha 51 # Erro ao abrir o arquivo " + caminho + "\n"), 1);
    escreverArquivo(pasta + "/crypto.txt", "");
    EXPECT_EQ(getCrypto(), nullptr);
    EXPECT_EQ(contarNoLogDados("[ERROR] getCrypto() - Linha 62 # Arquivo " + caminho + " está vazio\n"), 1);
    escreverArquivo(pasta + "/crypto.txt", "12/34\n");
    falharAlocacoes([](size_t, size_t tamanho) { return tamanho == 7; });  // the file and its terminator
    EXPECT_EQ(getCrypto(), nullptr);
    restaurarChamadas();
    EXPECT_EQ(contarNoLogDados(PAR_LOGME[0]), 1);
    unsetenv("PROGRAMFILES");
    EXPECT_EQ(getCrypto(), nullptr);
    EXPECT_EQ(contarNoLogDados("[ERROR] getPathVexTls() - Linha 406 # falha ao encontrar o path arquivos e programas \n"),
              1);
}

static const char* CONFIGURACAO = "failover=1\nconnect=srv1.exemplo:443\nconnect=srv2.exemplo:443\noutput=saida.log\n";

TEST(GetConnectConfig, LidaUmaVezEGuardada) {
    escreverCrypto(CONFIGURACAO, 123456);
    usarIdTls("123456");
    ConnectConfig* config = getConnectConfig();
    ASSERT_NE(config, nullptr);
    EXPECT_EQ(config->count, 2);
    EXPECT_STREQ(config->connect[0], "srv1.exemplo:443");
    EXPECT_STREQ(config->connect[1], "srv2.exemplo:443");
    EXPECT_STREQ(config->outPutFile, "saida.log");
    EXPECT_EQ(std::string(textoDecodificado), CONFIGURACAO);
    EXPECT_EQ(contarNoLogDados("[INFO] getConnectConfig() - Linha 67 # conConfig count 2\n"), 1);
    EXPECT_EQ(contarNoLogDados("[INFO] getConnectConfig() - Linha 68 # conConfig outPutFile  saida.log\n"), 1);
    EXPECT_EQ(contarNoLogDados("[INFO] getCryptoDesencriptada() - Linha 149 # file cryto : " +
                               embaralharComFerramenta(CONFIGURACAO, 123456) + "\n"),
              1);
    // Later users get the same record without the file.
    ASSERT_EQ(platRemoverArquivo((criarPastaCliente() + "/crypto.txt").c_str()), 0);
    EXPECT_EQ(getConnectConfig(), config);
    EXPECT_EQ(getCryptoDesencriptada(), textoDecodificado);
    EXPECT_EQ(contarNoLogDados("file cryto"), 1);
    // The record forgotten alone is built again from the kept text, without the file.
    esquecerConConfig();
    EXPECT_EQ(conConfig, nullptr);
    config = getConnectConfig();
    ASSERT_NE(config, nullptr);
    EXPECT_EQ(config->count, 2);
    EXPECT_STREQ(config->outPutFile, "saida.log");
    EXPECT_EQ(contarNoLogDados("file cryto"), 1);
    // Both forgotten, the file is read again.
    escreverCrypto("debug=1\nconnect=srv3.exemplo:443\noutput=outro.log\n", 123456);
    esquecerTextoDecodificado();
    esquecerConConfig();
    EXPECT_EQ(textoDecodificado, nullptr);
    EXPECT_EQ(conConfig, nullptr);
    config = getConnectConfig();
    ASSERT_NE(config, nullptr);
    EXPECT_EQ(config->count, 1);
    EXPECT_STREQ(config->connect[0], "srv3.exemplo:443");
    EXPECT_STREQ(config->outPutFile, "outro.log");
    EXPECT_EQ(contarNoLogDados("file cryto"), 2);
}

TEST(GetConnectConfig, FalhaNaoGuardaNadaETentaDeNovo) {
    std::string pasta = criarPastaCliente();
    usarIdTls("123456");
    EXPECT_EQ(getConnectConfig(), nullptr);
    EXPECT_EQ(contarNoLogDados(PAR_LOGME[0]), 2);  // once per level
    EXPECT_EQ(contarNoLogDados(PAR_LOGME[1]), 2);
    escreverCrypto(CONFIGURACAO, 123456);
    ASSERT_NE(getConnectConfig(), nullptr);
    EXPECT_EQ(conConfig->count, 2);
}

TEST(GetConnectConfig, TextosQueNaoDao) {
    // Nine characters that would decode to "a" with the id 1: refused all the same.
    std::string nove = "0623/0566";
    struct Caso {
        const char* nome;
        std::string crypto;  // written to the file as is
        const char* id;      // nullptr: no id
        const char* mensagem;
        bool decodificado;   // textoDecodificado set in the end
    } casos[] = {
        {"id errado", embaralharComFerramenta(CONFIGURACAO, 123456) + "\n", "654321", nullptr, false},
        {"id zero", embaralharComFerramenta(CONFIGURACAO, 123456) + "\n", "0",
         "[ERROR] desencriptarEDecriptarBase64() - Linha 106 # crypto ou key invalida\n", false},
        {"id nao numerico", embaralharComFerramenta(CONFIGURACAO, 123456) + "\n", "abc",
         "[ERROR] desencriptarEDecriptarBase64() - Linha 106 # crypto ou key invalida\n", false},
        {"nove caracteres", nove + "\n", "1",
         "[ERROR] desencriptarEDecriptarBase64() - Linha 106 # crypto ou key invalida\n", false},
        {"sem id", embaralharComFerramenta(CONFIGURACAO, 123456) + "\n", nullptr, nullptr, false},
        {"sem as palavras", embaralharComFerramenta("connect=a\noutput=o\n", 5) + "\n", "5", nullptr, false},
        {"failover sem output", embaralharComFerramenta("failover=1\nconnect=a\n", 5) + "\n", "5",
         "[ERROR] getConnectConfig() - Linha 72 # Falha no parse config ponteiro null presente \n", true},
    };
    std::string pasta = criarPastaCliente();
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        escreverArquivo(pasta + "/crypto.txt", c.crypto);
        usarIdTls(c.id);
        if (!c.id) escreverRegistro({});  // no id in the registry either
        int antesPar = contarNoLogDados(PAR_LOGME[0]);
        int antes = c.mensagem ? contarNoLogDados(c.mensagem) : 0;
        EXPECT_EQ(getConnectConfig(), nullptr);
        EXPECT_EQ(conConfig, nullptr);
        if (c.mensagem) {
            EXPECT_EQ(contarNoLogDados(c.mensagem), antes + 1);
        }
        // A decoding failure shows the pair twice; a missing "output" only its own line.
        EXPECT_EQ(contarNoLogDados(PAR_LOGME[0]), antesPar + (c.decodificado ? 0 : 2));
        EXPECT_EQ(textoDecodificado != nullptr, c.decodificado);
    }
    EXPECT_EQ(std::string(textoDecodificado), "failover=1\nconnect=a\n");
}

TEST(GetConnectConfig, ArquivoSemFimDeLinhaLidoInteiro) {
    std::string pasta = criarPastaCliente();
    usarIdTls("77");
    // 33 bytes: a Base64 text without padding, so that its last character counts. The
    // output line comes last, as the client writes it.
    std::string texto = "debug=000\nconnect=a\noutput=o.log\n";
    for (const char* final : {"", "\n", "\r\n"}) {
        SCOPED_TRACE(std::string("final ") + (final[0] ? (final[0] == '\r' ? "CR LF" : "LF") : "nenhum"));
        esquecerTextoDecodificado();
        esquecerConConfig();
        escreverArquivo(pasta + "/crypto.txt", embaralharComFerramenta(texto, 77) + final);
        char* decodificado = getCryptoDesencriptada();
        ASSERT_NE(decodificado, nullptr);
        EXPECT_EQ(std::string(decodificado), texto);
        ConnectConfig* config = getConnectConfig();
        ASSERT_NE(config, nullptr);
        EXPECT_STREQ(config->outPutFile, "o.log");
    }
}
