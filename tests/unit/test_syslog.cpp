#include "platform/plataforma.h"
#include "platform/plat_sockets.h"

#include <gtest/gtest.h>
#include <netdb.h>

#include <regex>
#include <string>
#include <vector>

#include "apoio.h"
#include "escuta_udp.h"
#include "log/memoria.h"
#include "log/textos.h"
#include "probes/registro.h"
#include "relato/syslog.h"
#include "resultados/resultados.h"
#include "settings/configuracoes.h"

static const char ID_TLS[] = "11223344";
// How long a test waits for a datagram that must arrive, and for one that must not.
constexpr int ESPERA_CHEGADA_MS = 5000;
constexpr int ESPERA_AUSENCIA_MS = 300;

struct EntradaLog {
    std::string nivel, funcao, mensagem;
    int linha;
};

// The data log's entries split into their parts; the message keeps any line feed of
// its own, the entry's final one removed.
static std::vector<EntradaLog> entradasLog() {
    std::vector<EntradaLog> saida;
    for (const std::string& l : linhasLogDados()) {
        size_t a = l.find(" ["), b = l.find("] ", a), c = l.find("() - Linha ", b), d = l.find(" # ", c);
        if (a == std::string::npos || b == std::string::npos || c == std::string::npos || d == std::string::npos)
            continue;
        EntradaLog e;
        e.nivel = l.substr(a + 2, b - a - 2);
        e.funcao = l.substr(b + 2, c - b - 2);
        e.linha = std::stoi(l.substr(c + 11, d - c - 11));
        e.mensagem = l.substr(d + 3, l.size() - d - 4);
        saida.push_back(e);
    }
    return saida;
}

static std::vector<std::string> mensagensDe(const char* nivel, const char* funcao, int linha) {
    std::vector<std::string> saida;
    for (const EntradaLog& e : entradasLog())
        if (e.nivel == nivel && e.funcao == funcao && e.linha == linha) saida.push_back(e.mensagem);
    return saida;
}

static std::string horaLocal(time_t t) {
    struct tm partes;
    localtime_r(&t, &partes);
    char texto[32];
    strftime(texto, sizeof texto, "%b %d %H:%M:%S", &partes);
    return texto;
}

class Syslog : public testing::Test {
protected:
    EscutaUdp coletor;

    void SetUp() override {
        ASSERT_TRUE(abrirEscutaUdp(&coletor, 3501)) << "no loopback address free for the collector";
        usarColetor("\"" + coletor.endereco + "\"");
        idTls = mallocString(ID_TLS);
    }
    void TearDown() override {
        fecharEscutaUdp(&coletor);
    }

    // The settings file in the scratch folder, with the collector's host as given
    // (a JSON value, or nothing for a file without the key).
    void usarColetor(const std::string& valorJson) {
        unsetenv("VEXDIAGNOSE_CONFIG");
        escreverArquivo(pastaDoTeste() + "/vexdiagnose.json",
                        valorJson.empty() ? "{}" : "{\"hostColetorSyslog\": " + valorJson + "}");
        iniciarConfiguracoes(pastaDoTeste().c_str(), nullptr);
    }

    void semDatagrama() {
        std::string chegou;
        EXPECT_FALSE(receberDatagrama(&coletor, ESPERA_AUSENCIA_MS, &chegou)) << chegou;
    }

    static void limparLog() { remove("logs/vexdiagnose.data"); }
};

struct CasoDeDatagrama {
    int32_t teste, acao, resultado;
    const char* mensagem;  // given to the results model, which keeps it in Base64
    const char* campos;    // what follows "DIAGNOSE[id]: "
};

TEST_F(Syslog, DatagramaByteAByteComCopiaNoLog) {
    const CasoDeDatagrama casos[] = {
        {TESTE_CHK_CFG, ACAO_CRYPTO, 1, "validated", "\"chk_cfg\",\"3\",\"crypto\",\"1\",\"dmFsaWRhdGVk\" "},
        {TESTE_CHK_SYSLOG, ACAO_SILENT_TEST, 8, "test syslog",
         "\"chk_syslog\",\"0\",\"silent_test\",\"8\",\"dGVzdCBzeXNsb2c=\" "},
        // The end-of-run record: empty action name, empty message.
        {TESTE_TST_END, ACAO_VAZIA, 1, "", "\"tst_end\",\"7\",\"\",\"1\",\"\" "},
        {TESTE_CHK_TLS, ACAO_REG_KEY, 6, "Fail: ação \"id\" ausente . ",
         "\"chk_tls\",\"1\",\"reg_key\",\"6\",\"RmFpbDogYcOnw6NvICJpZCIgYXVzZW50ZSAuIA==\" "},
    };
    for (const CasoDeDatagrama& caso : casos) {
        SCOPED_TRACE(caso.campos);
        limparLog();
        TestResultInfo* info = criarTestResultInfo(caso.teste, caso.acao, caso.resultado, mallocString(caso.mensagem));
        ASSERT_NE(info, nullptr);
        time_t antes = time(nullptr);
        EXPECT_EQ(syslog(info), 1);
        time_t depois = time(nullptr);
        std::string datagrama;
        ASSERT_TRUE(receberDatagrama(&coletor, ESPERA_CHEGADA_MS, &datagrama));
        // The time is the local time of the send, in the log's own form.
        bool horaCerta = false;
        for (time_t t = antes; t <= depois && !horaCerta; t++)
            horaCerta = datagrama == "<6>" + horaLocal(t) + " DIAGNOSE[" + ID_TLS + "]: " + caso.campos;
        EXPECT_TRUE(horaCerta) << datagrama;
        EXPECT_EQ(datagrama.find('\0'), std::string::npos);
        EXPECT_EQ(datagrama.find_first_of("\r\n"), std::string::npos);
        EXPECT_EQ(mensagensDe("INFO", "syslog", 232), std::vector<std::string>{"ip " + coletor.endereco});
        EXPECT_EQ(mensagensDe("SYSLOG", "syslog", 253), std::vector<std::string>{datagrama});
        semDatagrama();  // one datagram per record
    }
}

TEST_F(Syslog, MensagemSegueComoGuardadaNoRegistro) {
    // The reporter adds no encoding of its own: the field is the record's text as it is.
    TestResultInfo* info = criarTestResultInfo(TESTE_CHK_WS, ACAO_POSTWS, 8, mallocString("x"));
    ASSERT_NE(info, nullptr);
    free_s(info->mensagem);
    info->mensagem = mallocString("SmEgZW0gQmFzZTY0");
    EXPECT_EQ(syslog(info), 1);
    std::string datagrama;
    ASSERT_TRUE(receberDatagrama(&coletor, ESPERA_CHEGADA_MS, &datagrama));
    std::string fim = "]: \"chk_ws\",\"2\",\"postws\",\"8\",\"SmEgZW0gQmFzZTY0\" ";
    ASSERT_GE(datagrama.size(), fim.size());
    EXPECT_EQ(datagrama.substr(datagrama.size() - fim.size()), fim);
}

// The message field of a datagram, between the fifth field's quotes, and whether the
// datagram closes with its quote and space.
static bool campoDaMensagem(const std::string& datagrama, std::string* base64) {
    const std::string fim = "\" ";
    if (datagrama.size() < fim.size() || datagrama.compare(datagrama.size() - 2, 2, fim) != 0) return false;
    size_t abre = datagrama.rfind("\",\"", datagrama.size() - 3);
    if (abre == std::string::npos) return false;
    *base64 = datagrama.substr(abre + 3, datagrama.size() - abre - 5);
    return base64->find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/=") ==
           std::string::npos;
}

static std::string decodificar(const std::string& base64) {
    size_t n = 0;
    char* plano = base64Decode(base64.c_str(), base64.size(), &n);
    std::string saida(plano, n);
    free_s(plano);
    return saida;
}

TEST_F(Syslog, DatagramaLongoApertaAMensagemEFechaAsAspas) {
    // A changed page of many KB makes a message whose datagram outgrows the buffer: the
    // message gives way, cut on a letter's boundary and saying so, and the datagram
    // still closes its quote; a message that fits goes as it is, to the last byte.
    const std::string inicio = std::string(" DIAGNOSE[") + ID_TLS + "]: \"upd_tls\",\"5\",\"html_check\",\"1\",\"";
    const size_t fixo = 3 + 15 + inicio.size() + 2;  // "<6>", the time, the fields, "\" "
    std::string pagina;
    while (pagina.size() < 15000) pagina += "<p>verificação ✓ concluída</p>\r\n";
    // Letters of three bytes only: the cut falls on each byte of one as the start moves.
    std::string marcas;
    while (marcas.size() < 15000) marcas += "✓";
    const struct {
        const char* nome;
        std::string plano;   // the result's message, its Base64 made by the results model
        std::string base64;  // or the record's Base64 as it is
        bool cabe;
    } casos[] = {
        {"pagina de 15 KB", "INVALID  response: " + pagina, "", false},
        {"letras de 3 bytes", marcas, "", false},
        {"letras de 3 bytes depois de 1", "a" + marcas, "", false},
        {"letras de 3 bytes depois de 2", "ab" + marcas, "", false},
        {"cabe no ultimo byte", "", std::string(16382 - fixo, 'Q'), true},
        {"um byte a mais", "", std::string(16383 - fixo, 'Q'), false},
        {"Base64 de 20000", "", std::string(20000, 'Q'), false},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.nome);
        limparLog();
        TestResultInfo* info = criarTestResultInfo(TESTE_UPD_TLS, ACAO_HTML_CHECK, 1, mallocString(caso.plano.c_str()));
        ASSERT_NE(info, nullptr);
        if (!caso.base64.empty()) {
            free_s(info->mensagem);
            info->mensagem = mallocString(caso.base64.c_str());
        }
        const std::string enviada = info->mensagem;
        EXPECT_EQ(syslog(info), 1);
        std::string datagrama;
        ASSERT_TRUE(receberDatagrama(&coletor, ESPERA_CHEGADA_MS, &datagrama));
        EXPECT_LE(datagrama.size(), 16382u);
        EXPECT_EQ(datagrama.find(inicio), 18u) << datagrama.substr(0, 80);
        std::string base64;
        ASSERT_TRUE(campoDaMensagem(datagrama, &base64)) << datagrama.substr(datagrama.size() - 80);
        if (caso.cabe) {
            EXPECT_EQ(datagrama.size(), 16382u);
            EXPECT_EQ(base64, enviada);
            continue;
        }
        EXPECT_GT(datagrama.size(), 16382u - 4);  // Base64 goes in fours: no more is lost
        EXPECT_EQ(base64.size() % 4, 0u);
        std::string original = decodificar(enviada), recebido = decodificar(base64);
        std::smatch aviso;
        ASSERT_TRUE(std::regex_search(recebido, aviso, std::regex(" \\[cortado: ([0-9]+) de ([0-9]+) bytes\\]$")))
            << recebido.substr(recebido.size() - 60);
        size_t mantidos = std::stoul(aviso[1]);
        EXPECT_EQ(std::stoul(aviso[2]), original.size());
        EXPECT_EQ((size_t)aviso.position(0), mantidos);
        EXPECT_EQ(recebido.compare(0, mantidos, original, 0, mantidos), 0);
        // The cut falls between letters: the next byte starts one.
        EXPECT_NE((unsigned char)original[mantidos] & 0xC0, 0x80);
        EXPECT_EQ(mensagensDe("SYSLOG", "syslog", 253).size(), 1u);
    }
}

TEST_F(Syslog, SemIdDoTlsNadaEnviado) {
    esquecerIdTls();  // and no registry at all
    TestResultInfo* info = criarTestResultInfo(TESTE_CHK_CFG, ACAO_PSK, 1, mallocString("validated"));
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(syslog(info), 0);
    semDatagrama();
    EXPECT_EQ(mensagensDe("ERROR", "syslog", 247), std::vector<std::string>{"falha ao tentar recuperar o id do tls"});
    EXPECT_TRUE(mensagensDe("SYSLOG", "syslog", 253).empty());
}

TEST_F(Syslog, ColetorQueNaoResolveNadaEnviado) {
    // A label longer than DNS allows (63 bytes) fails in the resolver itself, so no
    // query leaves the machine; a file without the key leaves the host unset.
    const std::string semNome = std::string(64, 'c') + ".invalid";
    const struct {
        const char* nome;
        std::string valorJson;
        const char* host;
    } casos[] = {
        {"rotulo longo demais", "\"" + semNome + "\"", semNome.c_str()},
        {"sem a chave", "", nullptr},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.nome);
        limparLog();
        usarColetor(caso.valorJson);
        struct addrinfo dicas;
        memset(&dicas, 0, sizeof dicas);
        dicas.ai_family = AF_INET;
        struct addrinfo* resposta = nullptr;
        int codigo = getaddrinfo(caso.host, nullptr, &dicas, &resposta);
        ASSERT_NE(codigo, 0);
        TestResultInfo* info = criarTestResultInfo(TESTE_CHK_CFG, ACAO_PSK, 1, mallocString("validated"));
        ASSERT_NE(info, nullptr);
        EXPECT_EQ(syslog(info), 0);
        semDatagrama();
        EXPECT_EQ(mensagensDe("ERROR", "getIPFromDomain", 186),
                  std::vector<std::string>{std::string("Erro ao resolver o nome de domínio: ") + gai_strerror(codigo)});
        EXPECT_EQ(mensagensDe("ERROR", "syslog", 229),
                  std::vector<std::string>{"falha ao recuperar o ip do servidor syslog "});
        EXPECT_TRUE(mensagensDe("INFO", "syslog", 232).empty());
        EXPECT_TRUE(mensagensDe("SYSLOG", "syslog", 253).empty());
    }
}

TEST_F(Syslog, SemRegistroUmAvisoEZero) {
    EXPECT_EQ(syslog(nullptr), 0);
    semDatagrama();
    std::vector<EntradaLog> entradas = entradasLog();
    ASSERT_EQ(entradas.size(), 1u);
    EXPECT_EQ(entradas[0].nivel, "WARNING");
    EXPECT_EQ(entradas[0].funcao, "syslog");
    EXPECT_EQ(entradas[0].linha, 200);
}

// What the failing send was handed.
static std::string enviadoIp, enviadoDados;
static int enviadoPorta = 0;
static long envioQueFalha(PlatSocket, const char* ip, int porta, const void* dados, size_t tamanho) {
    enviadoIp = ip;
    enviadoPorta = porta;
    enviadoDados.assign((const char*)dados, tamanho);
    errno = ENETUNREACH;
    return -1;
}

TEST_F(Syslog, EnvioQueFalhaDevolveZeroELiberaTudo) {
    // Under the leak checker this also proves that the time text, the buffer, the
    // address and the record are released on this path.
    platChamadas.enviarPara = envioQueFalha;
    TestResultInfo* info = criarTestResultInfo(TESTE_UPD_TLS, ACAO_WSRESULT, 1, mallocString("validated"));
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(syslog(info), 0);
    EXPECT_EQ(enviadoIp, coletor.endereco);
    EXPECT_EQ(enviadoPorta, 3501);
    EXPECT_EQ(mensagensDe("SYSLOG", "syslog", 253), std::vector<std::string>{enviadoDados});
    EXPECT_EQ(mensagensDe("WARNING", "syslog", 266),
              std::vector<std::string>{"Erro ao criar socket. Código de erro: " + std::to_string(ENETUNREACH) + "\n"});
}

static bool falhaBufferDoDatagrama(size_t, size_t tamanho) { return tamanho == 16383; }

TEST_F(Syslog, BufferQueNaoSeAlocaNadaEnviado) {
    TestResultInfo* info = criarTestResultInfo(TESTE_CHK_CFG, ACAO_PSK, 1, mallocString("validated"));
    ASSERT_NE(info, nullptr);
    falharAlocacoes(falhaBufferDoDatagrama);
    EXPECT_EQ(syslog(info), 0);
    restaurarChamadas();
    semDatagrama();
    EXPECT_EQ(mensagensDe("ERROR", "logME", 284), std::vector<std::string>{"falha ao alocar memoria"});
    EXPECT_EQ(mensagensDe("ERROR", "logME", 285), std::vector<std::string>{"retornando NULL"});
    EXPECT_TRUE(mensagensDe("SYSLOG", "syslog", 253).empty());
}
