#include "platform/plataforma.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "apoio.h"
#include "settings/configuracoes.h"

static std::vector<std::string> problemas;
static void coletar(const char* mensagem) { problemas.push_back(mensagem); }

static const char PEM_CERTIFICADO[] =
    "-----BEGIN CERTIFICATE-----\nMIIBszCCAVmgAwIBAgIUQ2VydGlmaWNhZG8gZGUgdGVzdGU=\n-----END CERTIFICATE-----";
static const char PEM_CHAVE[] =
    "-----BEGIN RSA PRIVATE KEY-----\nProc-Type: 4,ENCRYPTED\nDEK-Info: AES-256-CBC,00112233445566778899AABBCCDDEEFF\n\n"
    "c2VncmVkbyBkZSB0ZXN0ZQ==\n-----END RSA PRIVATE KEY-----\n";

class Configuracoes_ : public testing::Test {
protected:
    void SetUp() override {
        unsetenv("VEXDIAGNOSE_CONFIG");
        unsetenv("VEXDIAGNOSE_SENHA_CHAVE");
        problemas.clear();
        descartarConfiguracoes();
    }
    void TearDown() override { descartarConfiguracoes(); }

    std::string caminho(const std::string& relativo) { return pastaDoTeste() + "/" + relativo; }

    // Writes vexdiagnose.json beside the "program" (the scratch folder) and reads it.
    const Configuracoes* ler(const std::string& json) {
        escreverArquivo(caminho("vexdiagnose.json"), json);
        iniciarConfiguracoes(pastaDoTeste().c_str(), coletar);
        return obterConfiguracoes();
    }

    // The problems that mention every one of the texts.
    int problemasCom(const std::vector<std::string>& trechos) {
        int n = 0;
        for (const std::string& p : problemas) {
            bool todos = true;
            for (const std::string& t : trechos) todos = todos && p.find(t) != std::string::npos;
            n += todos;
        }
        return n;
    }

    std::string todosOsProblemas() {
        std::string s;
        for (const std::string& p : problemas) s += p + "\n";
        return s;
    }
};

TEST_F(Configuracoes_, SemArquivoFicamOsPadroesEOProblemaNomeiaOArquivo) {
    iniciarConfiguracoes(pastaDoTeste().c_str(), coletar);
    const Configuracoes* c = obterConfiguracoes();
    EXPECT_EQ(c->hostPortal, nullptr);
    EXPECT_EQ(c->hostUpdate, nullptr);
    EXPECT_EQ(c->hostColetorSyslog, nullptr);
    EXPECT_EQ(c->caWebServices, nullptr);
    EXPECT_EQ(c->certificadoClienteUpdate, nullptr);
    EXPECT_EQ(c->chaveClienteUpdate, nullptr);
    EXPECT_EQ(c->senhaChaveClienteUpdate, nullptr);
    EXPECT_EQ(c->certificadoCaUpdate, nullptr);
    EXPECT_EQ(c->paginaIntegridadeEsperada, nullptr);
    EXPECT_EQ(c->tempoLimiteConexaoSegundos, 30);
    EXPECT_EQ(c->tempoLimiteTransferenciaSegundos, 120);
    EXPECT_EQ(problemasCom({caminho("vexdiagnose.json"), "não existe"}), 1) << todosOsProblemas();
    // Nor is the shipped page there, and that is said too.
    EXPECT_EQ(problemasCom({caminho("data/pagina_integridade.html"), "paginaIntegridadeEsperada"}), 1)
        << todosOsProblemas();
    EXPECT_EQ(problemas.size(), 2u) << todosOsProblemas();
}

TEST_F(Configuracoes_, PaginaPadraoAoLadoDoProgramaLidaComoBytes) {
    mkdir(caminho("data").c_str(), 0777);
    std::string pagina = "<html>\r\n<body>integridade \xC3\xA7</body>\n</html>";
    escreverArquivo(caminho("data/pagina_integridade.html"), pagina);
    const Configuracoes* c = ler("{}");
    ASSERT_NE(c->paginaIntegridadeEsperada, nullptr);
    EXPECT_EQ(std::string(c->paginaIntegridadeEsperada, c->paginaIntegridadeTamanho), pagina);
    EXPECT_EQ(c->paginaIntegridadeEsperada[c->paginaIntegridadeTamanho], '\0');
    EXPECT_TRUE(problemas.empty()) << todosOsProblemas();
}

TEST_F(Configuracoes_, TodasAsChavesComCaminhosRelativosAoArquivo) {
    // The settings live in a folder of their own, away from the current folder and the
    // program's, so that only resolution against the file's folder finds the PEM files.
    mkdir(caminho("cfg").c_str(), 0777);
    mkdir(caminho("cfg/pki").c_str(), 0777);
    escreverArquivo(caminho("cfg/pki/cliente.crt"), PEM_CERTIFICADO);
    escreverArquivo(caminho("cfg/pki/cliente.key"), PEM_CHAVE);
    escreverArquivo(caminho("cfg/ca.pem"), "CA DO UPDATE");
    escreverArquivo(caminho("portal.pem"), "CA DO PORTAL");
    escreverArquivo(caminho("cfg/pagina.html"), "<p>esperada</p>");
    escreverArquivo(caminho("cfg/x.json"), "{\n"
                                           "  \"hostPortal\": \"portal.teste\",\n"
                                           "  \"hostUpdate\": \"update.teste\",\n"
                                           "  \"hostColetorSyslog\": \"127.9.8.7\",\n"
                                           "  \"caWebServices\": \"" + caminho("portal.pem") + "\",\n"
                                           "  \"certificadoClienteUpdate\": \"pki\\\\cliente.crt\",\n"
                                           "  \"chaveClienteUpdate\": \"pki/cliente.key\",\n"
                                           "  \"senhaChaveClienteUpdate\": \"s3nh@Teste\",\n"
                                           "  \"certificadoCaUpdate\": \"ca.pem\",\n"
                                           "  \"paginaIntegridadeEsperada\": \"pagina.html\",\n"
                                           "  \"tempoLimiteConexaoSegundos\": \"5\",\n"
                                           "  \"tempoLimiteTransferenciaSegundos\": \"0600\"\n"
                                           "}\n");
    setenv("VEXDIAGNOSE_CONFIG", "cfg/x.json", 1);  // relative to the current folder
    iniciarConfiguracoes(caminho("programa").c_str(), coletar);
    const Configuracoes* c = obterConfiguracoes();
    EXPECT_TRUE(problemas.empty()) << todosOsProblemas();
    EXPECT_STREQ(c->hostPortal, "portal.teste");
    EXPECT_STREQ(c->hostUpdate, "update.teste");
    EXPECT_STREQ(c->hostColetorSyslog, "127.9.8.7");
    EXPECT_STREQ(c->caWebServices, "CA DO PORTAL");
    EXPECT_STREQ(c->certificadoClienteUpdate, PEM_CERTIFICADO);
    EXPECT_STREQ(c->chaveClienteUpdate, PEM_CHAVE);
    EXPECT_STREQ(c->senhaChaveClienteUpdate, "s3nh@Teste");
    EXPECT_STREQ(c->certificadoCaUpdate, "CA DO UPDATE");
    ASSERT_NE(c->paginaIntegridadeEsperada, nullptr);
    EXPECT_EQ(std::string(c->paginaIntegridadeEsperada, c->paginaIntegridadeTamanho), "<p>esperada</p>");
    EXPECT_EQ(c->tempoLimiteConexaoSegundos, 5);
    EXPECT_EQ(c->tempoLimiteTransferenciaSegundos, 600);
}

TEST_F(Configuracoes_, ExemploDistribuidoTemTodasAsChavesConhecidas) {
    std::string exemplo = lerArquivo(std::string(VEX_PASTA_FONTES) + "/data/vexdiagnose.exemplo.json");
    ASSERT_FALSE(exemplo.empty());
    ler(exemplo);
    // Only its PEM files, which ship with no example, may be missing.
    for (const std::string& p : problemas) {
        EXPECT_EQ(p.find("chave desconhecida"), std::string::npos) << p;
        EXPECT_EQ(p.find("deve ser"), std::string::npos) << p;
        EXPECT_EQ(p.find("objeto JSON"), std::string::npos) << p;
    }
    for (const char* chave : {"hostPortal", "hostUpdate", "hostColetorSyslog", "caWebServices",
                              "certificadoClienteUpdate", "chaveClienteUpdate", "senhaChaveClienteUpdate",
                              "certificadoCaUpdate", "paginaIntegridadeEsperada", "tempoLimiteConexaoSegundos",
                              "tempoLimiteTransferenciaSegundos"})
        EXPECT_NE(exemplo.find(std::string("\"") + chave + "\":"), std::string::npos) << chave;
}

struct CasoDeProblema {
    const char* nome;
    const char* json;
    std::vector<const char*> trechos;  // besides the settings file's path
};

TEST_F(Configuracoes_, CadaProblemaNomeiaArquivoEChaveEMantemOPadrao) {
    const CasoDeProblema casos[] = {
        {"tipo numero", "{\"hostPortal\": 5, \"hostUpdate\": \"u\"}", {"\"hostPortal\"", "um número"}},
        {"tipo logico", "{\"hostColetorSyslog\": true}", {"\"hostColetorSyslog\"", "um valor lógico"}},
        {"tipo null", "{\"caWebServices\": null}", {"\"caWebServices\"", "null"}},
        {"tipo lista", "{\"tempoLimiteConexaoSegundos\": [\"30\"]}", {"\"tempoLimiteConexaoSegundos\"", "uma lista"}},
        {"tipo objeto", "{\"hostUpdate\": {\"a\": \"b\"}}", {"\"hostUpdate\"", "um objeto"}},
        {"chave desconhecida", "{\"hostPortl\": \"p\"}", {"chave desconhecida", "\"hostPortl\""}},
        {"caixa errada", "{\"HostPortal\": \"p\"}", {"chave desconhecida", "\"HostPortal\""}},
        {"repetida", "{\"hostUpdate\": \"primeiro\", \"hostUpdate\": \"segundo\"}", {"\"hostUpdate\"", "mais de uma vez"}},
        {"tempo zero", "{\"tempoLimiteConexaoSegundos\": \"0\"}", {"\"tempoLimiteConexaoSegundos\"", "\"0\"", "30"}},
        {"tempo negativo", "{\"tempoLimiteTransferenciaSegundos\": \"-5\"}",
         {"\"tempoLimiteTransferenciaSegundos\"", "\"-5\"", "120"}},
        {"tempo com sinal", "{\"tempoLimiteConexaoSegundos\": \"+5\"}", {"\"tempoLimiteConexaoSegundos\"", "\"+5\""}},
        {"tempo texto", "{\"tempoLimiteConexaoSegundos\": \"trinta\"}", {"\"tempoLimiteConexaoSegundos\"", "\"trinta\""}},
        {"tempo com unidade", "{\"tempoLimiteConexaoSegundos\": \"30s\"}", {"\"tempoLimiteConexaoSegundos\"", "\"30s\""}},
        {"tempo com espaco", "{\"tempoLimiteConexaoSegundos\": \" 30\"}", {"\"tempoLimiteConexaoSegundos\"", "\" 30\""}},
        {"tempo vazio", "{\"tempoLimiteConexaoSegundos\": \"\"}", {"\"tempoLimiteConexaoSegundos\"", "\"\""}},
        {"tempo fracionario", "{\"tempoLimiteTransferenciaSegundos\": \"1.5\"}", {"\"tempoLimiteTransferenciaSegundos\""}},
        {"tempo grande demais", "{\"tempoLimiteConexaoSegundos\": \"2147483648\"}", {"\"tempoLimiteConexaoSegundos\""}},
        {"pem ausente", "{\"certificadoCaUpdate\": \"nao/existe.pem\"}",
         {"\"certificadoCaUpdate\"", "nao/existe.pem", "No such file"}},
        {"pem e pasta", "{\"chaveClienteUpdate\": \"logs\"}", {"\"chaveClienteUpdate\"", "/logs"}},
    };
    for (const CasoDeProblema& caso : casos) {
        SCOPED_TRACE(caso.nome);
        problemas.clear();
        const Configuracoes* c = ler(caso.json);
        std::vector<std::string> trechos = {caminho("vexdiagnose.json")};
        for (const char* t : caso.trechos) trechos.push_back(t);
        EXPECT_EQ(problemasCom(trechos), 1) << todosOsProblemas();
        // The problem, and the page shipped beside the program (absent here): nothing else.
        EXPECT_EQ(problemas.size(), 2u) << todosOsProblemas();
        EXPECT_EQ(c->hostPortal, nullptr);
        EXPECT_EQ(c->hostColetorSyslog, nullptr);
        EXPECT_EQ(c->caWebServices, nullptr);
        EXPECT_EQ(c->chaveClienteUpdate, nullptr);
        EXPECT_EQ(c->certificadoCaUpdate, nullptr);
        EXPECT_EQ(c->tempoLimiteConexaoSegundos, 30);
        EXPECT_EQ(c->tempoLimiteTransferenciaSegundos, 120);
    }
    // What was right beside a wrong value is still read, and a repeated key keeps its first value.
    ler("{\"hostPortal\": 5, \"hostUpdate\": \"u\"}");
    EXPECT_STREQ(obterConfiguracoes()->hostUpdate, "u");
    ler("{\"hostUpdate\": \"primeiro\", \"hostUpdate\": \"segundo\"}");
    EXPECT_STREQ(obterConfiguracoes()->hostUpdate, "primeiro");
}

TEST_F(Configuracoes_, ArquivoQueNaoEObjetoJsonFicaTodoNoPadrao) {
    const char* casos[] = {
        "",                                  // empty file
        "[\"hostPortal\", \"p\"]",           // a list
        "\"hostPortal\"",                    // a bare text
        "{\"hostPortal\": \"p\"",            // cut short
        "{\"hostPortal\": \"p\"} {}",        // something after the object
        "hostPortal=p\n",                    // another file form
        "{\"hostPortal\": \"p\",}",          // trailing comma
    };
    for (const char* json : casos) {
        SCOPED_TRACE(json);
        problemas.clear();
        const Configuracoes* c = ler(json);
        EXPECT_EQ(problemasCom({caminho("vexdiagnose.json"), "não contém um objeto JSON"}), 1) << todosOsProblemas();
        EXPECT_EQ(c->hostPortal, nullptr);
        EXPECT_EQ(c->tempoLimiteConexaoSegundos, 30);
    }
    // A NUL byte inside is no JSON text either, though the part before it would parse.
    problemas.clear();
    const char comNulo[] = "{\"hostPortal\": \"p\"}\0{\"x\":1}";
    const Configuracoes* c = ler(std::string(comNulo, sizeof comNulo - 1));
    EXPECT_EQ(problemasCom({caminho("vexdiagnose.json"), "não contém um objeto JSON"}), 1) << todosOsProblemas();
    EXPECT_EQ(c->hostPortal, nullptr);
}

TEST_F(Configuracoes_, MarcaDeOrdemUtf8NoInicioEAceita) {
    const Configuracoes* c = ler("\xEF\xBB\xBF{\"hostPortal\": \"portal.teste\"}");
    EXPECT_STREQ(c->hostPortal, "portal.teste");
    EXPECT_EQ(problemasCom({"objeto JSON"}), 0) << todosOsProblemas();
}

// The code points of a UTF-8 text (the test's own texts are valid).
static std::vector<uint32_t> pontosDe(const std::string& utf8) {
    std::vector<uint32_t> pontos;
    for (size_t i = 0; i < utf8.size();) {
        unsigned char c = (unsigned char)utf8[i];
        int n = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
        uint32_t ponto = n == 1 ? c : c & (0x3F >> (n - 1));
        for (int k = 1; k < n; k++) ponto = (ponto << 6) | ((unsigned char)utf8[i + k] & 0x3F);
        pontos.push_back(ponto);
        i += (size_t)n;
    }
    return pontos;
}

// A text in UTF-16 or UTF-32 of either byte order, as an editor writes it; the mark is
// the caller's.
static std::string emLargura(const std::string& utf8, int largura, bool maiorPrimeiro) {
    std::vector<uint32_t> unidades;
    for (uint32_t p : pontosDe(utf8)) {
        if (largura == 2 && p >= 0x10000) {
            unidades.push_back(0xD800 + ((p - 0x10000) >> 10));
            unidades.push_back(0xDC00 + ((p - 0x10000) & 0x3FF));
        } else {
            unidades.push_back(p);
        }
    }
    std::string bytes;
    for (uint32_t u : unidades)
        for (int k = 0; k < largura; k++) {
            int deslocamento = maiorPrimeiro ? 8 * (largura - 1 - k) : 8 * k;
            bytes += (char)((u >> deslocamento) & 0xFF);
        }
    return bytes;
}

TEST_F(Configuracoes_, CodificacoesDoArquivo) {
    // As Notepad saves it: lines ended by CRLF, an accented letter and one beyond the
    // 16-bit range (a surrogate pair in UTF-16) in a value.
    const std::string texto =
        "{\r\n  \"hostPortal\": \"portal.teste\",\r\n  \"senhaChaveClienteUpdate\": \"s\xC3\xA9nha-\xF0\x9F\x94\x91\"\r\n}\r\n";
    const std::string senha = "s\xC3\xA9nha-\xF0\x9F\x94\x91";
    const std::string LE("\xFF\xFE", 2), BE("\xFE\xFF", 2), UTF8("\xEF\xBB\xBF", 3);
    const std::string LE32("\xFF\xFE\0\0", 4), BE32("\0\0\xFE\xFF", 4);
    std::string ansi = texto;
    ansi.replace(ansi.find("s\xC3\xA9nha-"), 8, "s\xE9nha-");  // Windows-1252's é
    std::string cortado = LE + emLargura(texto, 2, false);
    cortado.pop_back();
    std::string semPar = LE + emLargura("{\"hostPortal\": \"p", 2, false) + std::string("\x00\xD8", 2) +
                         emLargura("\"}", 2, false);
    struct Caso {
        const char* nome;
        std::string bytes;
        const char* forma;  // nullptr: read; otherwise what the problem names
    } casos[] = {
        {"UTF-8", texto, nullptr},
        {"UTF-8 com marca", UTF8 + texto, nullptr},
        {"UTF-16 LE com marca (Unicode)", LE + emLargura(texto, 2, false), nullptr},
        {"UTF-16 BE com marca (Unicode big endian)", BE + emLargura(texto, 2, true), nullptr},
        {"UTF-16 LE sem marca", emLargura(texto, 2, false), "está em UTF-16 LE sem a marca de ordem dos bytes"},
        {"UTF-16 BE sem marca", emLargura(texto, 2, true), "está em UTF-16 BE sem a marca de ordem dos bytes"},
        {"UTF-32 LE com marca", LE32 + emLargura(texto, 4, false), "está em UTF-32:"},
        {"UTF-32 BE com marca", BE32 + emLargura(texto, 4, true), "está em UTF-32:"},
        {"UTF-32 LE sem marca", emLargura(texto, 4, false), "está em UTF-32:"},
        {"UTF-32 BE sem marca", emLargura(texto, 4, true), "está em UTF-32:"},
        {"ANSI", ansi, "(o byte 0xE9 na linha 3, coluna 32 não é UTF-8"},
        {"ANSI com a marca do UTF-8", UTF8 + ansi, "(o byte 0xE9 na linha 3, coluna 32 não é UTF-8"},
        {"UTF-16 cortado no meio de uma unidade", cortado, "UTF-16 LE com um número ímpar de bytes"},
        {"UTF-16 com metade de um par", semPar, "UTF-16 LE com a unidade 0xD800 sem par no byte 36"},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        problemas.clear();
        const Configuracoes* lidas = ler(c.bytes);
        if (!c.forma) {
            EXPECT_STREQ(lidas->hostPortal, "portal.teste");
            EXPECT_EQ(lidas->senhaChaveClienteUpdate ? lidas->senhaChaveClienteUpdate : "", senha);
            EXPECT_EQ(problemasCom({"configurações: o arquivo"}), 0) << todosOsProblemas();
            continue;
        }
        // Said once, with what to do, and the whole file at its defaults.
        EXPECT_EQ(problemasCom({"o arquivo de configurações " + caminho("vexdiagnose.json"), c.forma,
                                ": salve-o como UTF-8"}),
                  1)
            << todosOsProblemas();
        EXPECT_EQ(problemasCom({"objeto JSON"}), 0) << todosOsProblemas();
        EXPECT_EQ(lidas->hostPortal, nullptr);
        EXPECT_EQ(lidas->senhaChaveClienteUpdate, nullptr);
        // The whole file's problem, whose text a failed request's cause carries.
        ASSERT_GE(quantidadeProblemasDeConfiguracao(), 1);
        EXPECT_EQ(problemaDeConfiguracao(0)->tipo, PROBLEMA_NAO_E_OBJETO);
        EXPECT_EQ(problemaDeConfiguracao(0)->linha, 0);
    }
}

TEST_F(Configuracoes_, Utf16ConvertidoSegueAsRegrasDoJson) {
    // Read from UTF-16, the text is held to the same rules as one written in UTF-8: a
    // JSON error is placed on its line of the text, a NUL inside is no JSON.
    const std::string LE("\xFF\xFE", 2);
    problemas.clear();
    ler(LE + emLargura("{\r\n  \"hostPortal\": \"p\",,\r\n}", 2, false));
    ASSERT_GE(quantidadeProblemasDeConfiguracao(), 1);
    EXPECT_EQ(problemaDeConfiguracao(0)->tipo, PROBLEMA_NAO_E_OBJETO);
    EXPECT_EQ(problemaDeConfiguracao(0)->linha, 2) << todosOsProblemas();
    problemas.clear();
    const Configuracoes* c = ler(LE + emLargura(std::string("{\"hostPortal\": \"p\"}\0{}", 22), 2, false));
    EXPECT_EQ(problemasCom({caminho("vexdiagnose.json"), "não contém um objeto JSON"}), 1) << todosOsProblemas();
    EXPECT_EQ(c->hostPortal, nullptr);
}

TEST_F(Configuracoes_, TextoVazioDeixaAChaveNoPadrao) {
    mkdir(caminho("data").c_str(), 0777);
    escreverArquivo(caminho("data/pagina_integridade.html"), "padrao");
    const Configuracoes* c = ler("{\"hostPortal\": \"\", \"caWebServices\": \"\", \"certificadoCaUpdate\": \"\","
                                 " \"senhaChaveClienteUpdate\": \"\", \"paginaIntegridadeEsperada\": \"\"}");
    EXPECT_TRUE(problemas.empty()) << todosOsProblemas();
    EXPECT_EQ(c->hostPortal, nullptr);
    EXPECT_EQ(c->caWebServices, nullptr);
    EXPECT_EQ(c->certificadoCaUpdate, nullptr);
    EXPECT_EQ(c->senhaChaveClienteUpdate, nullptr);
    EXPECT_EQ(std::string(c->paginaIntegridadeEsperada, c->paginaIntegridadeTamanho), "padrao");
}

TEST_F(Configuracoes_, ArquivosIlegiveisSaoRelatadosComArquivoEChave) {
    mkdir(caminho("data").c_str(), 0777);
    escreverArquivo(caminho("data/pagina_integridade.html"), "padrao");
    escreverArquivo(caminho("ca.pem"), PEM_CERTIFICADO);
    escreverArquivo(caminho("cliente.crt"), PEM_CERTIFICADO);
    escreverArquivo(caminho("outra.html"), "outra");
    falharAbertura("ca.pem");
    const Configuracoes* c =
        ler("{\"certificadoCaUpdate\": \"ca.pem\", \"certificadoClienteUpdate\": \"cliente.crt\","
            " \"paginaIntegridadeEsperada\": \"outra.html\"}");
    EXPECT_EQ(problemasCom({caminho("vexdiagnose.json"), "\"certificadoCaUpdate\"", caminho("ca.pem"),
                            "Permission denied"}),
              1)
        << todosOsProblemas();
    EXPECT_EQ(problemas.size(), 1u) << todosOsProblemas();
    EXPECT_EQ(c->certificadoCaUpdate, nullptr);
    EXPECT_STREQ(c->certificadoClienteUpdate, PEM_CERTIFICADO);
    EXPECT_EQ(std::string(c->paginaIntegridadeEsperada, c->paginaIntegridadeTamanho), "outra");

    // A page that cannot be read falls back to the one shipped beside the program.
    problemas.clear();
    falharAbertura("outra.html");
    c = ler("{\"paginaIntegridadeEsperada\": \"outra.html\"}");
    EXPECT_EQ(problemasCom({caminho("vexdiagnose.json"), "\"paginaIntegridadeEsperada\"", caminho("outra.html")}), 1)
        << todosOsProblemas();
    EXPECT_EQ(std::string(c->paginaIntegridadeEsperada, c->paginaIntegridadeTamanho), "padrao");

    // The settings file itself unreadable: said, and everything at its default.
    problemas.clear();
    falharAbertura("vexdiagnose.json");
    c = ler("{\"hostPortal\": \"p\"}");
    EXPECT_EQ(problemasCom({caminho("vexdiagnose.json"), "não pôde ser lido", "Permission denied"}), 1)
        << todosOsProblemas();
    EXPECT_EQ(c->hostPortal, nullptr);
}

TEST_F(Configuracoes_, PaginaComByteNuloRecusada) {
    mkdir(caminho("data").c_str(), 0777);
    escreverArquivo(caminho("data/pagina_integridade.html"), "padrao");
    escreverArquivo(caminho("nula.html"), std::string("<p>\0</p>", 8));
    const Configuracoes* c = ler("{\"paginaIntegridadeEsperada\": \"nula.html\"}");
    EXPECT_EQ(problemasCom({caminho("vexdiagnose.json"), "\"paginaIntegridadeEsperada\"", caminho("nula.html"),
                            "byte nulo"}),
              1)
        << todosOsProblemas();
    EXPECT_EQ(std::string(c->paginaIntegridadeEsperada, c->paginaIntegridadeTamanho), "padrao");
}

TEST_F(Configuracoes_, SenhaDoAmbienteVenceENuncaApareceNosProblemas) {
    struct Caso {
        const char* ambiente;  // NULL: unset
        const char* esperada;
    } casos[] = {
        {nullptr, "senha-do-arquivo"},
        {"senha-do-ambiente", "senha-do-ambiente"},
        {"", "senha-do-arquivo"},  // an empty variable counts as unset
    };
    for (const Caso& caso : casos) {
        SCOPED_TRACE(caso.ambiente ? caso.ambiente : "(unset)");
        if (caso.ambiente) setenv("VEXDIAGNOSE_SENHA_CHAVE", caso.ambiente, 1);
        else unsetenv("VEXDIAGNOSE_SENHA_CHAVE");
        const Configuracoes* c = ler("{\"senhaChaveClienteUpdate\": \"senha-do-arquivo\"}");
        EXPECT_STREQ(c->senhaChaveClienteUpdate, caso.esperada);
    }
    // With no passphrase in the file the environment still gives one.
    setenv("VEXDIAGNOSE_SENHA_CHAVE", "so-no-ambiente", 1);
    EXPECT_STREQ(ler("{}")->senhaChaveClienteUpdate, "so-no-ambiente");

    // A passphrase given in a wrong form is reported by its key only.
    unsetenv("VEXDIAGNOSE_SENHA_CHAVE");
    problemas.clear();
    const Configuracoes* c = ler("{\"senhaChaveClienteUpdate\": 987654321, \"senhaChaveClienteUpdate\": \"x9y8z7\"}");
    EXPECT_EQ(c->senhaChaveClienteUpdate, nullptr);
    std::string todos = todosOsProblemas();
    EXPECT_NE(todos.find("\"senhaChaveClienteUpdate\""), std::string::npos) << todos;
    EXPECT_EQ(todos.find("987654321"), std::string::npos) << todos;
    EXPECT_EQ(todos.find("x9y8z7"), std::string::npos) << todos;
}

TEST_F(Configuracoes_, CaminhoAbsolutoNaVariavelENaoLeAntesDePedido) {
    escreverArquivo(caminho("em-outro-lugar.json"), "{\"hostUpdate\": \"de-outro-lugar\"}");
    escreverArquivo(caminho("vexdiagnose.json"), "{\"hostUpdate\": \"do-programa\"}");
    setenv("VEXDIAGNOSE_CONFIG", caminho("em-outro-lugar.json").c_str(), 1);
    iniciarConfiguracoes(pastaDoTeste().c_str(), coletar);
    EXPECT_STREQ(obterConfiguracoes()->hostUpdate, "de-outro-lugar");
    // Discarded settings are read again on the next use, from where the variable says.
    descartarConfiguracoes();
    unsetenv("VEXDIAGNOSE_CONFIG");
    EXPECT_STREQ(obterConfiguracoes()->hostUpdate, "do-programa");
}

TEST_F(Configuracoes_, ProblemasGuardadosParaACausa) {
    // What a failed request's likely cause reads: the kind of each problem, the key it
    // concerns, where the file stops parsing, the known key a typo stands for.
    struct Caso {
        const char* nome;
        const char* json;  // nullptr: no file at all
        TipoProblemaDeConfiguracao tipo;
        const char* chave;
        const char* nomeDesconhecido;
        int linha, coluna;
    } casos[] = {
        {"sem arquivo", nullptr, PROBLEMA_ARQUIVO_AUSENTE, nullptr, "", 0, 0},
        {"json quebrado", "{\n  \"hostUpdate\": \"x\"\n  \"hostPortal\": \"y\"\n}", PROBLEMA_NAO_E_OBJETO, nullptr, "",
         3, 3},
        {"lista em vez de objeto", "[\"hostUpdate\"]", PROBLEMA_NAO_E_OBJETO, nullptr, "", 0, 0},
        {"valor numero", "{\"hostUpdate\": 5}", PROBLEMA_VALOR_NAO_TEXTO, "hostUpdate", "", 0, 0},
        {"erro de digitacao", "{\"hostUpdat\": \"x\"}", PROBLEMA_CHAVE_DESCONHECIDA, "hostUpdate", "hostUpdat", 0, 0},
        {"caixa trocada", "{\"HOSTPORTAL\": \"x\"}", PROBLEMA_CHAVE_DESCONHECIDA, "hostPortal", "HOSTPORTAL", 0, 0},
        {"nada parecido", "{\"cor\": \"azul\"}", PROBLEMA_CHAVE_DESCONHECIDA, nullptr, "cor", 0, 0},
        {"pem que nao le", "{\"chaveClienteUpdate\": \"nao-existe.pem\"}", PROBLEMA_ARQUIVO_DA_CHAVE,
         "chaveClienteUpdate", "", 0, 0},
        {"segundos invalidos", "{\"tempoLimiteConexaoSegundos\": \"trinta\"}", PROBLEMA_VALOR_INVALIDO,
         "tempoLimiteConexaoSegundos", "", 0, 0},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        platRemoverArquivo(caminho("vexdiagnose.json").c_str());
        problemas.clear();
        if (c.json) ler(c.json);
        else iniciarConfiguracoes(pastaDoTeste().c_str(), coletar);
        EXPECT_EQ(std::string(arquivoDeConfiguracoes()).find("vexdiagnose.json") != std::string::npos, true);
        ASSERT_GE(quantidadeProblemasDeConfiguracao(), 1);
        const ProblemaDeConfiguracao* p = problemaDeConfiguracao(0);
        EXPECT_EQ(p->tipo, c.tipo);
        if (c.chave) EXPECT_STREQ(p->chave, c.chave);
        else EXPECT_EQ(p->chave, nullptr);
        EXPECT_STREQ(p->nome, c.nomeDesconhecido);
        EXPECT_EQ(p->linha, c.linha);
        EXPECT_EQ(p->coluna, c.coluna);
        // The kept text is the one the reporter got.
        ASSERT_FALSE(problemas.empty());
        EXPECT_EQ(problemas[0], p->texto);
    }
    // Read again without problems: none kept; a key set counts as defined.
    ler("{\"hostUpdate\": \"x\", \"hostPortal\": \"\"}");
    // (The scratch folder has no default page: that problem alone stays.)
    ASSERT_EQ(quantidadeProblemasDeConfiguracao(), 1);
    EXPECT_STREQ(problemaDeConfiguracao(0)->chave, "paginaIntegridadeEsperada");
    EXPECT_TRUE(chaveDefinida("hostUpdate"));
    EXPECT_FALSE(chaveDefinida("hostPortal"));
    EXPECT_FALSE(chaveDefinida("hostColetorSyslog"));
}
