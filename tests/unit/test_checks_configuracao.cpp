/*
 * Checks the two configuration checks, one for the scrambled crypto.txt and one for the key stored
 * in the registry. Each table case is tried twice: the validator is called directly for its code
 * and text, then its wrapper runs and the stored result is read back and decoded. Inputs are
 * scrambled with a chosen id, so a different current id gives the wrong-id cases. The decoded
 * configuration and the array of stored results are global, which makes the order of steps matter
 * in several places.
 */
#include "platform/plataforma.h"

#include <gtest/gtest.h>

#include <string>

#include "apoio.h"
#include "apoio_cliente.h"
#include "client/checks_configuracao.h"
#include "client/configuracao_cliente.h"
#include "log/memoria.h"
#include "log/textos.h"
#include "resultados/resultados.h"

// The stored message is base64. The decoded buffer is copied into the string before it is
// released, so the caller owns nothing.
static std::string mensagemDe(const TestResultInfo* r) {
    char* t = base64Decode(r->mensagem, strlen(r->mensagem), nullptr);
    std::string s(t);
    free_s(t);
    return s;
}

// Runs a check's wrapper and returns its one stored result.
static const TestResultInfo* executar(void (*wrapper)()) {
    // The new result lands at the index equal to the old count, which is why the count is taken
    // before the wrapper runs.
    int antes = globalTestResultInfoArrayCount;
    testing::internal::CaptureStdout();
    wrapper();
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(globalTestResultInfoArrayCount, antes + 1);
    // Null when nothing was stored, so that the caller's check fails instead of reading an entry
    // that does not belong to this run.
    return globalTestResultInfoArrayCount > antes ? globalTestResultInfoArray[antes] : nullptr;
}

static const char* CONFIGURACAO = "TIMEOUTconnect=30\nconnect=srv1:443\noutput=saida.log\n";

// The valid case has to stay last. Each failing case expects that no decoded text exists yet, and
// the line after the loop reads the text that the valid case left behind.
TEST(ValidarCrypto, Desfechos) {
    struct Caso {
        const char* nome;
        std::string conteudo;  // nullptr-like: "<nenhum>" for no file
        const char* id;
        int valido, codigo;
        const char* texto;
        const char* mensagem;
    } casos[] = {
        {"sem arquivo", "<nenhum>", "123456", 0, RESULT_FILE_NOT_FOUND, "crypto.txt", "File not found: crypto.txt . "},
        {"sem id", embaralharComFerramenta(CONFIGURACAO, 123456) + "\n", nullptr, 0, RESULT_REGISTRY_KEY_NOT_FOUND,
         "Id tls não encontrado", "Registry key not found: Id tls não encontrado . "},
        {"id errado", embaralharComFerramenta(CONFIGURACAO, 123456) + "\n", "999", 0, RESULT_INVALID, "CRYPTO",
         "INVALID  CRYPTO . "},
        {"curto demais", "1/2/3/4\n", "123456", 0, RESULT_INVALID, "CRYPTO", "INVALID  CRYPTO . "},
        {"sem as palavras", embaralharComFerramenta("connect=a\noutput=b\n", 123456) + "\n", "123456", 0,
         RESULT_INVALID, "CRYPTO", "INVALID  CRYPTO . "},
        {"valido", embaralharComFerramenta(CONFIGURACAO, 123456) + "\n", "123456", 1, RESULT_VALID, "", "validated"},
    };
    std::string pasta = criarPastaCliente();
    escreverRegistro({});  // an id comes only from the cache
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        // The file is removed outright, because an earlier case could have left one in the folder.
        if (c.conteudo == "<nenhum>") platRemoverArquivo((pasta + "/crypto.txt").c_str());
        else escreverArquivo(pasta + "/crypto.txt", c.conteudo);
        usarIdTls(c.id);
        // The log grows over the whole loop, so the case compares a difference. The direct call
        // must add one line if there is a file, even without an id, and none if there is not.
        int lidos = contarNoLogDados("[INFO] validarCrypto() - Linha 195 # file cryto : ");
        StructNomeValor arquivo = {"crypto.txt", ""};
        StructDeResultadoValidacao* r = validarCrypto(StructDeValidacao{TIPO_ARQUIVO, &arquivo, validarCrypto});
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->valido, c.valido);
        EXPECT_EQ(r->codigo, c.codigo);
        EXPECT_STREQ(r->texto, c.texto);
        EXPECT_EQ(contarNoLogDados("[INFO] validarCrypto() - Linha 195 # file cryto : "),
                  lidos + (c.conteudo == "<nenhum>" ? 0 : 1));
        const TestResultInfo* info = executar(whrapStackValidarCrypto);
        ASSERT_NE(info, nullptr);
        EXPECT_STREQ(info->nomeTeste, "chk_cfg");
        EXPECT_STREQ(info->nomeAcao, "crypto");
        EXPECT_EQ(mensagemDe(info), c.mensagem);
        EXPECT_EQ(info->falhou, c.valido ? 0 : 1);
        EXPECT_EQ(textoDecodificado != nullptr, c.valido == 1);
    }
    EXPECT_EQ(std::string(textoDecodificado), CONFIGURACAO);
}

TEST(ValidarCrypto, SempreLeDeNovoEUmaFalhaNaoApagaOTexto) {
    std::string pasta = criarPastaCliente();
    usarIdTls("4242");
    escreverArquivo(pasta + "/crypto.txt", embaralharComFerramenta(CONFIGURACAO, 4242) + "\n");
    ASSERT_EQ(executar(whrapStackValidarCrypto)->falhou, 0);
    // Kept to compare the pointer itself later: a failed run must leave the very same buffer in
    // place, not a copy of equal text.
    char* guardado = textoDecodificado;
    // The connection checks find the text without reading the file.
    platRemoverArquivo((pasta + "/crypto.txt").c_str());
    ConnectConfig* config = getConnectConfig();
    ASSERT_NE(config, nullptr);
    EXPECT_STREQ(config->connect[0], "srv1:443");
    // Still one read, the wrapper's. The connection settings above came from memory, as the file
    // was already gone.
    EXPECT_EQ(contarNoLogDados("file cryto"), 1);
    // The check itself reads the file every time.
    escreverArquivo(pasta + "/crypto.txt", embaralharComFerramenta(CONFIGURACAO, 1) + "\n");
    EXPECT_EQ(executar(whrapStackValidarCrypto)->falhou, 1);
    EXPECT_EQ(textoDecodificado, guardado);
    // A text with just a debug line is accepted and replaces the old one, whereas connect and
    // output lines alone were refused in the table above.
    escreverArquivo(pasta + "/crypto.txt", embaralharComFerramenta("debug=1\n", 4242) + "\n");
    EXPECT_EQ(executar(whrapStackValidarCrypto)->falhou, 0);
    EXPECT_EQ(std::string(textoDecodificado), "debug=1\n");
    // Three runs of the wrapper, three reads: the first, the failed one and the one that replaced
    // the text.
    EXPECT_EQ(contarNoLogDados("file cryto"), 3);
}

// The key must measure exactly 48 characters, counted after the first colon, or from the start if
// there is none. So "pdv:ab:" followed by 45 characters passes, since "ab:" adds 3, while the same
// prefix with 48 characters measures 51 and fails.
TEST(ValidarPsk, Desfechos) {
    const long long id = 31337;
    auto psk = [id](const std::string& texto) { return embaralharComFerramenta(texto, id); };
    std::string k48(48, 'k');
    struct Caso {
        const char* nome;
        std::string guardado;  // "<nenhum>": no value
        const char* idTlsTexto;
        int valido, codigo;
        const char* texto;
        // The wrong-id case holds -2, which matches neither branch below, so it makes no claim
        // about a logged length.
        int tamanhoLogado;  // -1: not logged
        int resultado, falhou;
    } casos[] = {
        {"48 depois do nome", psk("pdv01:" + k48), "31337", 1, RESULT_VALID, "", 48, 1, 0},
        {"47", psk("pdv01:" + k48.substr(1)), "31337", 0, RESULT_INVALID, "PSK", 47, 0, 1},
        {"49", psk("pdv01:" + k48 + "k"), "31337", 0, RESULT_INVALID, "PSK", 49, 0, 1},
        {"48 sem dois pontos", psk(k48), "31337", 1, RESULT_VALID, "", 48, 1, 0},
        {"dois dois-pontos, medido depois do primeiro", psk("pdv:ab:" + k48.substr(3)), "31337", 1, RESULT_VALID, "",
         48, 1, 0},
        {"dois dois-pontos, 48 so depois do segundo", psk("pdv:ab:" + k48), "31337", 0, RESULT_INVALID, "PSK", 51, 0,
         1},
        {"id errado", psk("pdv01:" + k48), "7", 0, RESULT_INVALID, "PSK", -2, 0, 1},
        {"nao desembaralha", "1/2/3", "31337", 1, RESULT_INVALID, "PSK", -1, 1, 1},
        {"sem valor", "<nenhum>", "31337", 0, RESULT_REGISTRY_KEY_NOT_FOUND, "psk_keys", -1, 0, 1},
        {"sem id", psk("pdv01:" + k48), nullptr, 0, RESULT_REGISTRY_KEY_NOT_FOUND, "Id tls não encontrado", -1, 0, 1},
    };
    criarPastaCliente();
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        std::map<std::string, std::string> valores;
        if (c.guardado != "<nenhum>") valores["psk_keys"] = c.guardado;
        escreverRegistro(valores);
        usarIdTls(c.idTlsTexto);
        // Starting each case without a log lets the counts below be absolute. It has to happen
        // before the validator is called.
        platRemoverArquivo("logs\\vexdiagnose.data");
        StructNomeValor nome = {"psk_keys", ""};
        StructDeResultadoValidacao* r = validarPsk(StructDeValidacao{TIPO_VALOR_REGISTRO, &nome, validarPsk});
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->valido, c.valido);
        EXPECT_EQ(r->codigo, c.codigo);
        EXPECT_STREQ(r->texto, c.texto);
        std::vector<std::string> medidas;
        for (const std::string& l : linhasLogDados())
            if (l.find("[INFO] validarPsk() - Linha 260 # tamanho Pos Dois Pontos ") != std::string::npos)
                medidas.push_back(l.substr(l.find("Pontos ") + 7));
        if (c.tamanhoLogado >= 0) {
            EXPECT_EQ(medidas, std::vector<std::string>{std::to_string(c.tamanhoLogado) + " \n"});
        } else if (c.tamanhoLogado == -1) {
            EXPECT_TRUE(medidas.empty());
        }
        // The stored value is shown only as its length.
        if (c.guardado != "<nenhum>") {
            // Counted before the wrapper runs, so the single line expected is that of the direct
            // call. The mask has one asterisk per character of the scrambled value, not of the
            // key.
            EXPECT_EQ(contarNoLogDados("[INFO] validarPsk() - Linha 240 # REG psk : " +
                                       std::string(c.guardado.size(), '*') + "\n"),
                      1);
            EXPECT_EQ(contarNoLogDados("REG psk : " + c.guardado.substr(0, 6)), 0);
        }
        // Nor the key itself, ever.
        EXPECT_EQ(contarNoLogDados(k48.substr(0, 40)), 0);
        const TestResultInfo* info = executar(whrapStackValidarPsk);
        ASSERT_NE(info, nullptr);
        EXPECT_STREQ(info->nomeAcao, "psk");
        EXPECT_EQ(info->resultado, c.resultado);
        EXPECT_EQ(info->falhou, c.falhou);
        // On failure the message is the standard text of the code followed by the detail and " .
        // ", the same shape that the crypto table spells out in full.
        EXPECT_EQ(mensagemDe(info), c.falhou ? std::string(textosResultado[c.codigo]) + c.texto + " . " : "validated");
    }
}
