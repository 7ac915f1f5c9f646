#include "platform/plataforma.h"
#include "platform/plat_sockets.h"

#include <gtest/gtest.h>
#include <netdb.h>

#include <string>
#include <vector>

#include "apoio.h"
#include "escuta_udp.h"
#include "log/memoria.h"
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

TEST_F(Syslog, DatagramaLongoCortadoNoBuffer) {
    TestResultInfo* info = criarTestResultInfo(TESTE_SRV_TLS, ACAO_8H, 1, mallocString("x"));
    ASSERT_NE(info, nullptr);
    free_s(info->mensagem);
    info->mensagem = mallocString(std::string(20000, 'Q').c_str());
    EXPECT_EQ(syslog(info), 1);
    std::string datagrama;
    ASSERT_TRUE(receberDatagrama(&coletor, ESPERA_CHEGADA_MS, &datagrama));
    EXPECT_EQ(datagrama.size(), 16382u);
    std::string inicio = std::string(" DIAGNOSE[") + ID_TLS + "]: \"srv_tls\",\"4\",\"8h\",\"1\",\"QQQ";
    EXPECT_EQ(datagrama.find(inicio), 18u) << datagrama.substr(0, 80);
    EXPECT_EQ(datagrama.find_first_not_of('Q', 18 + inicio.size()), std::string::npos);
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
