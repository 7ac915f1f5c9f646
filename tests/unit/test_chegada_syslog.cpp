#include "platform/plataforma.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <random>

#include "apoio.h"
#include "apoio_cliente.h"
#include "apoio_servicos.h"
#include "log/memoria.h"
#include "log/textos.h"
#include "probes/registro.h"
#include "relato/chegada_syslog.h"

namespace {

class ChegadaSyslog : public ComServicos {
protected:

    // Runs the check once with a URL built from the current id and settings. The request is
    // released here, before the caller reads the result, so the result must not point into it.
    StructDeResultadoValidacao* validar() {
        StructRequisicao* requisicao = criarStructRequisicao();
        requisicao->url = getApiUrlComplete();
        StructDeResultadoValidacao* r =
            validarChegadaSyslog(StructDeValidacao{TIPO_REQUISICAO_WEB, requisicao, validarChegadaSyslog});
        // The URL is null when there is no id; the check is run with it all the same.
        if (requisicao->url) free_s(requisicao->url);
        free_s(requisicao);
        return r;
    }
};

}  // namespace

// A stamp is accepted 120 s in the past and 100 s in the future, and refused at 121 s either way.
// A null, a non-date or a number counts as a bad time, while a missing member or a body that is
// not JSON counts as a missing field. Any status but 200 is an API error, whatever the body.
TEST_F(ChegadaSyslog, DecideComOCarimboDoPortal) {
    struct Caso {
        const char* nome;
        const char* roteiro;
        int32_t codigo;
        int32_t valido;
        const char* texto;  // NULL: "response: <the answer>   httpCode : 200"
    };
    const Caso casos[] = {
        {"120 s atras", R"({"portal": {"timestamp": {"deslocamento": -120}}})", RESULT_VALIDATION_SUCCESSFUL, 1, nullptr},
        {"121 s atras", R"({"portal": {"timestamp": {"deslocamento": -121}}})", RESULT_INVALID_TIME, 0, nullptr},
        {"100 s a frente", R"({"portal": {"timestamp": {"deslocamento": 100}}})", RESULT_VALIDATION_SUCCESSFUL, 1, nullptr},
        {"121 s a frente", R"({"portal": {"timestamp": {"deslocamento": 121}}})", RESULT_INVALID_TIME, 0, nullptr},
        {"agora", R"({"portal": {"timestamp": {"deslocamento": 0}}})", RESULT_VALIDATION_SUCCESSFUL, 1, nullptr},
        {"null", R"({"portal": {"timestamp": "nulo"}})", RESULT_INVALID_TIME, 0,
         "response: {\"id\":\"123456\",\"last_udp_comm_timestamp\":null}   httpCode : 200"},
        // Nothing arrived yet for this id: the collector's memory is empty.
        {"nada chegou", "{}", RESULT_INVALID_TIME, 0,
         "response: {\"id\":\"123456\",\"last_udp_comm_timestamp\":null}   httpCode : 200"},
        {"sem o membro", R"({"portal": {"timestamp": "ausente"}})", RESULT_JSON_FIELD_NOT_FOUND, 0,
         " last_udp_comm_timestamp. response: {\"id\":\"123456\"}   httpCode : 200"},
        {"nao e data", R"({"portal": {"timestamp": "ontem"}})", RESULT_INVALID_TIME, 0,
         "response: {\"id\":\"123456\",\"last_udp_comm_timestamp\":\"ontem\"}   httpCode : 200"},
        {"membro numerico", R"({"portal": {"corpo": "{\"last_udp_comm_timestamp\": 2024}"}})", RESULT_INVALID_TIME, 0,
         "response: {\"last_udp_comm_timestamp\":2024}   httpCode : 200"},
        {"404 com json", R"({"portal": {"status": 404, "corpo": "{\"erro\": \"id desconhecido\"}"}})", RESULT_API_ERROR,
         0, "response: {\"erro\":\"id desconhecido\"}   httpCode : 404"},
        {"404 com html", R"({"portal": {"status": 404, "corpo": "<html>404</html>"}})", RESULT_API_ERROR, 0,
         "response: (null)   httpCode : 404"},
        {"200 com html", R"({"portal": {"corpo": "<html>ok</html>"}})", RESULT_JSON_FIELD_NOT_FOUND, 0,
         " last_udp_comm_timestamp. response: (null)   httpCode : 200"},
    };
    for (const Caso& caso : casos) {
        SCOPED_TRACE(caso.nome);
        ASSERT_TRUE(mudarRoteiro(servicos, caso.roteiro));
        StructDeResultadoValidacao* r = validar();
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->codigo, caso.codigo);
        EXPECT_EQ(r->valido, caso.valido);
        std::string texto = r->texto;
        if (caso.texto) {
            EXPECT_EQ(texto, caso.texto);
        } else {
            // The exact stamp is not known here, so just the two ends are compared. A search from
            // the back limited to position 0 is a test for the beginning.
            EXPECT_EQ(texto.rfind("response: {\"id\":\"123456\",\"last_udp_comm_timestamp\":\"", 0), 0u) << texto;
            // 19 is the length of the expected ending, from the closing quote to the 200.
            EXPECT_EQ(texto.substr(texto.size() - 19), "\"}   httpCode : 200") << texto;
        }
    }
    // Two cases answer with null: the scripted one and the one where nothing had arrived. The two
    // of the next line are the 404 with JSON and the 404 with HTML.
    EXPECT_EQ(noLogMain("retorno campo tempo igual a null"), 2);
    EXPECT_EQ(noLogMain("resposta da API diferente de 200: 404"), 2);
    // One line per case: each run logs its URL once, even when the answer is bad.
    EXPECT_EQ(noLogMain("url:https://" + servicos.endereco + "/request_services/get_last_udp_comm.json?id=123456"),
              (int)(sizeof casos / sizeof *casos));
}

// A refused connection and a silent portal give the same code and text, with status 0. Which of
// the two happened can be told from the log alone.
TEST_F(ChegadaSyslog, PortalInalcancavelOuCalado) {
    std::string ninguem = enderecoLivre(443);
    ASSERT_FALSE(ninguem.empty());
    configurarPara(servicos, {{"hostPortal", ninguem}});
    StructDeResultadoValidacao* r = validar();
    EXPECT_EQ(r->codigo, RESULT_API_ERROR);
    EXPECT_EQ(r->valido, 0);
    EXPECT_STREQ(r->texto, "response: (null)   httpCode : 0");
    EXPECT_EQ(contarNoLogDados("[ERROR] httpRequest() - Linha 291 # requisicao falhou : Couldn't connect to server\n"), 1);
    EXPECT_EQ(noLogMain("resposta da API diferente de 200: 0"), 1);

    // A portal that accepts and says nothing ends at the time limit the same way.
    configurarPara(servicos, {{"tempoLimiteConexaoSegundos", "1"}, {"tempoLimiteTransferenciaSegundos", "2"}});
    ASSERT_TRUE(mudarRoteiro(servicos, R"({"silencio": {"portal": "depois"}})"));
    r = validar();
    EXPECT_EQ(r->codigo, RESULT_API_ERROR);
    EXPECT_STREQ(r->texto, "response: (null)   httpCode : 0");
    EXPECT_EQ(contarNoLogDados("requisicao falhou : Timeout was reached\n"), 1);
}

TEST_F(ChegadaSyslog, PortalDeOutraCaERecusado) {
    ASSERT_TRUE(mudarRoteiro(servicos, R"({"outra_ca": ["portal"]})"));
    StructDeResultadoValidacao* r = validar();
    EXPECT_EQ(r->codigo, RESULT_API_ERROR);
    EXPECT_EQ(contarNoLogDados("requisicao falhou : SSL peer certificate or SSH remote key was not OK\n"), 1);
    // The handshake ended it: no request reached the portal. The stand-in notes the
    // refused handshake when it sees our side close, a moment after we gave up.
    for (int i = 0; i < 100 && pedidosDe(servicos, "portal").empty(); i++) usleep(50000);
    ASSERT_FALSE(pedidosDe(servicos, "portal").empty());
    for (const std::string& l : pedidosDe(servicos, "portal")) {
        // An entry without a method but with a TLS error is a handshake that failed, so no HTTP
        // request was read.
        EXPECT_EQ(membroDe(l, "metodo"), "") << l;
        EXPECT_NE(membroDe(l, "erro_tls"), "") << l;
    }
}

// Unencoded, "&id=9" would become a second parameter, and "#7" would be cut off as a fragment that
// is not sent to the server. The table checks the encoded form, and the portal's record checks
// that it decodes to the original.
TEST_F(ChegadaSyslog, UrlLevaOIdCodificado) {
    struct Caso {
        const char* id;
        const char* naUrl;
    };
    const Caso casos[] = {
        {"123456", "123456"},
        {"12 34&id=9", "12%2034%26id%3D9"},
        {"pdv#7", "pdv%237"},
    };
    for (const Caso& caso : casos) {
        SCOPED_TRACE(caso.id);
        usarIdTls(caso.id);
        char* url = getApiUrlComplete();
        ASSERT_NE(url, nullptr);
        EXPECT_EQ(std::string(url),
                  "https://" + servicos.endereco + "/request_services/get_last_udp_comm.json?id=" + caso.naUrl);
        free_s(url);
        // The result is ignored: what counts is the request it makes, with a URL built anew from
        // the same id.
        validar();
        // The portal reads back exactly the id, nothing more.
        std::vector<std::string> pedidos = pedidosDe(servicos, "portal");
        ASSERT_FALSE(pedidos.empty());
        // The requests pile up over the loop, so the last one is this case's.
        EXPECT_EQ(membroDe(pedidos.back(), "id"), caso.id);
    }
}

TEST_F(ChegadaSyslog, SemIdNaoHaUrl) {
    esquecerIdTls();
    EXPECT_EQ(getApiUrlComplete(), nullptr);
    // Both lines are counted before the check runs, because the check's helper asks for the URL
    // again.
    EXPECT_EQ(contarNoLogDados("[ERROR] getApiUrlComplete() - Linha 17 # falha ao encontrar o id do tls"), 1);
    EXPECT_EQ(contarNoLogDados("[ERROR] getApiUrlComplete() - Linha 18 # retornando null"), 1);
    // The check then fails as a request without a URL.
    StructDeResultadoValidacao* r = validar();
    EXPECT_EQ(r->codigo, RESULT_API_ERROR);
    EXPECT_STREQ(r->texto, "response: (null)   httpCode : 0");
    EXPECT_EQ(noLogMain("url:(null)"), 1);
}

// The order is the point: the portal can confirm an arrival only if the test datagram reached the
// collector before the question was asked.
TEST_F(ChegadaSyslog, DatagramaDeTesteChegaAntesDaConsulta) {
    whrapStackValidarSyslog();
    // Nothing is stored: both records leave as datagrams.
    EXPECT_EQ(globalTestResultInfoArrayCount, 0);
    std::vector<std::string> datagramas;
    for (int i = 0; i < 100 && datagramas.size() < 2; i++) {
        // The list is rebuilt in each round; without the clear, a datagram seen twice would count
        // as two.
        datagramas.clear();
        for (const std::string& l : pedidosDe(servicos, ""))
            if (!membroDe(l, "datagrama").empty()) datagramas.push_back(membroDe(l, "datagrama"));
        usleep(50000);
    }
    // Stops the test if one is missing, since both entries are read by index below.
    ASSERT_EQ(datagramas.size(), 2u);
    EXPECT_NE(datagramas[0].find(" DIAGNOSE[123456]: \"chk_syslog\",\"0\",\"silent_test\",\"1\",\"dGVzdCBzeXNsb2c=\" "),
              std::string::npos)
        << datagramas[0];
    // The portal answered from the collector's memory of the test datagram: it passed.
    EXPECT_NE(datagramas[1].find("\"chk_syslog\",\"0\",\"silent_comfirm\",\"1\","), std::string::npos) << datagramas[1];
    EXPECT_EQ(contarNoLogDados("[INFO] whrapStackValidarSyslog() - Linha 114 # url a ser validada: https://" +
                               servicos.endereco + "/request_services/get_last_udp_comm.json?id=123456"),
              1);
}
