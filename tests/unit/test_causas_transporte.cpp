/*
 * Checks the rules that turn the facts of a finished transfer into a cause code and a text for the
 * user. Each test starts from a base record of facts, copies it and changes a few fields per case,
 * so that neighbouring cases differ only in what should change the verdict. The cases gather in a
 * vector and go one by one to a shared checker, which calls either the rule for failed transfers
 * or the rule for HTTP statuses. No request is sent: hosts, addresses and errors are plain values
 * in the record. The settings still matter, because a cause can quote the name of a setting.
 */
#include "platform/plataforma.h"

#include <curl/curl.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "apoio.h"
#include "resultados/causas.h"
#include "resultados/resultados.h"
#include "settings/configuracoes.h"
#include "web/causas_web.h"

// The causes of the way to a service, from the facts a transfer leaves: the rules
// themselves, on facts made by hand (the end-to-end tests meet the real peers).
namespace {

// Gives each test fresh settings read from a file in the test's own folder. The host there,
// portal.exemplo, is the one most cases use, so a text that points to "hostPortal" speaks of a
// value that is really set.
class CausasDoTransporte : public ::testing::Test {
protected:
    void SetUp() override {
        std::string caminho = pastaDoTeste() + "/vexdiagnose.json";
        // The page and the settings file are written before the settings are started, and the
        // environment variable is set before that too, so the start finds the path and the content
        // in place.
        escreverArquivo(pastaDoTeste() + "/pagina.html", "<html></html>");
        escreverArquivo(caminho, "{\"hostPortal\": \"portal.exemplo\", \"paginaIntegridadeEsperada\": \"pagina.html\"}");
        setenv("VEXDIAGNOSE_CONFIG", caminho.c_str(), 1);
        iniciarConfiguracoes(pastaDoTeste().c_str(), nullptr);
    }
    void TearDown() override { esquecerCaches(); }
};

// Builds the base record. The empty braces zero all that is not set here: no connection, no TLS,
// no HTTP status, no bytes, no proxy and no system error. A case therefore states just the facts
// that went further than that.
FatosDaTransferencia fatosDe(int codigo, const char* host, const char* endereco, long porta) {
    FatosDaTransferencia f{};
    f.codigo = codigo;
    // The library's generic text for the code. Cases that need a detailed message, such as a
    // reset, write over it afterwards.
    snprintf(f.erro, sizeof f.erro, "%s", curl_easy_strerror((CURLcode)codigo));
    snprintf(f.host, sizeof f.host, "%s", host);
    snprintf(f.endereco, sizeof f.endereco, "%s", endereco);
    f.porta = porta;
    // These limits are quoted in the timeout texts, so the 30 s and 120 s expected below come from
    // here.
    f.limiteConexao = 30;
    f.limiteTransferencia = 120;
    // Zero could be a real announced length, so a record without one carries -1 instead of the
    // zero left by the braces.
    f.tamanhoAnunciado = -1;
    return f;
}

// Filled by position in the cases below, so the order of the fields must stay as it is.
struct Caso {
    const char* nome;
    FatosDaTransferencia fatos;
    ServicoWeb servico;
    const char* codigo;
    std::vector<std::string> trechos;   // each must be in the text
    std::vector<std::string> ausentes;  // none may be
};

// Runs one case against a new result. The ASSERT lines return from this function alone, so a case
// that stops early does not keep the caller's loop from checking the rest.
void conferir(const Caso& c, bool status) {
    SCOPED_TRACE(c.nome);
    StructDeResultadoValidacao* r = addStructDeResultadoValidacaoToGlobalArray();
    ASSERT_NE(r, nullptr);
    // The status rule is for transfers that ended with an HTTP answer, the other for those that
    // the library reported as failed.
    if (status) causaDoStatus(r, c.servico, &c.fatos);
    else causaDaTransferencia(r, c.servico, &c.fatos);
    ASSERT_NE(r->causa, nullptr);
    EXPECT_STREQ(r->causa, c.codigo);
    // A missing text becomes an empty one: the required pieces then fail with a readable message
    // instead of a crash on null.
    std::string texto = r->textoCausa ? r->textoCausa : "";
    for (const std::string& t : c.trechos) EXPECT_NE(texto.find(t), std::string::npos) << t << " in: " << texto;
    for (const std::string& t : c.ausentes) EXPECT_EQ(texto.find(t), std::string::npos) << t << " in: " << texto;
    // The library's text stays in the evidence, never as the cause.
    ASSERT_NE(r->evidenciaCausa, nullptr);
    // An empty error must skip both checks. Searching for an empty string finds it at position 0,
    // so the first expectation would fail for a case that has no library text at all.
    if (c.fatos.erro[0]) {
        EXPECT_EQ(texto.find(c.fatos.erro), std::string::npos) << texto;
        EXPECT_NE(std::string(r->evidenciaCausa).find(c.fatos.erro), std::string::npos);
    }
}

}  // namespace

TEST_F(CausasDoTransporte, NomeResolvidoParaLugarNenhum) {
    std::vector<Caso> casos;
    // A filtering resolver's 0.0.0.0: on Linux the connection goes to the PDV itself
    // and is refused; on Windows the address is refused before anything is sent.
    casos.push_back({"0.0.0.0, recusada", fatosDe(CURLE_COULDNT_CONNECT, "portal.exemplo", "0.0.0.0", 443),
                     SERVICO_PORTAL, CAUSA_NOME_NAO_RESOLVIDO,
                     {"portal.exemplo", "resolvido para 0.0.0.0", "DNS com filtro", "\"hostPortal\""}, {"proxy"}});
    // A timeout gets the same verdict as a refusal when the address is the unspecified one, here
    // in its IPv6 form.
    casos.push_back({"::, sem resposta", fatosDe(CURLE_OPERATION_TIMEDOUT, "portal.exemplo", "::", 5010),
                     SERVICO_PAGINA, CAUSA_NOME_NAO_RESOLVIDO, {"resolvido para ::", "DNS com filtro"}, {}});
    casos.push_back({"loopback de um nome", fatosDe(CURLE_COULDNT_CONNECT, "portal.exemplo", "127.0.0.1", 443),
                     SERVICO_PORTAL, CAUSA_NOME_NAO_RESOLVIDO,
                     {"resolvido para 127.0.0.1", "este próprio PDV", "porta 443", "arquivo hosts"}, {}});
    casos.push_back({"::1 de um nome", fatosDe(CURLE_COULDNT_CONNECT, "portal.exemplo", "::1", 443), SERVICO_PORTAL,
                     CAUSA_NOME_NAO_RESOLVIDO, {"resolvido para ::1"}, {}});
    // An address given as such, or localhost, asked no resolver: a refused connection.
    casos.push_back({"loopback escrito nos ajustes", fatosDe(CURLE_COULDNT_CONNECT, "127.0.0.1", "127.0.0.1", 443),
                     SERVICO_PORTAL, CAUSA_CONEXAO_RECUSADA, {"127.0.0.1 porta 443", "endereço 127.0.0.1"}, {"DNS"}});
    casos.push_back({"localhost", fatosDe(CURLE_COULDNT_CONNECT, "localhost", "::1", 443), SERVICO_PORTAL,
                     CAUSA_CONEXAO_RECUSADA, {"localhost porta 443", "endereço ::1"}, {"DNS"}});
    // Even the unspecified address counts as a refused connection when it was written as the host,
    // since no name was looked up.
    casos.push_back({"0.0.0.0 escrito nos ajustes", fatosDe(CURLE_COULDNT_CONNECT, "0.0.0.0", "0.0.0.0", 443),
                     SERVICO_PORTAL, CAUSA_CONEXAO_RECUSADA, {"endereço 0.0.0.0"}, {"DNS"}});
    // The control case: a name with an ordinary address, from a range reserved for documentation.
    // Neither DNS nor a proxy may be blamed.
    casos.push_back({"endereço comum", fatosDe(CURLE_COULDNT_CONNECT, "portal.exemplo", "192.0.2.7", 443),
                     SERVICO_PORTAL, CAUSA_CONEXAO_RECUSADA, {"portal.exemplo porta 443", "endereço 192.0.2.7"},
                     {"DNS", "proxy"}});
    // A service that answers on the loopback is not a name sunk there.
    FatosDaTransferencia atende = fatosDe(CURLE_OPERATION_TIMEDOUT, "portal.exemplo", "127.0.0.1", 443);
    // This flag alone, with the timeout code, moves the verdict from the name to a silent service,
    // although the address is still loopback.
    atende.conectou = true;
    casos.push_back({"loopback que atende", atende, SERVICO_PORTAL, CAUSA_SEM_RESPOSTA, {"aceitou a conexão TCP"}, {"DNS"}});
    for (const Caso& c : casos) conferir(c, false);
}

// All five cases carry the same timeout code. Each record is copied from the one before and
// changed a little, so the text has to tell from the flags, the elapsed time and the service at
// which stage the silence began.
TEST_F(CausasDoTransporte, TempoEsgotadoEmCadaEtapa) {
    std::vector<Caso> casos;
    FatosDaTransferencia syn = fatosDe(CURLE_OPERATION_TIMEDOUT, "portal.exemplo", "192.0.2.7", 443);
    // Equal to the connection limit in the base record, so the text must name that limit and not
    // the 120 s of the transfer.
    syn.segundos = 30.0;
    casos.push_back({"SYN sem resposta", syn, SERVICO_PORTAL, CAUSA_SEM_RESPOSTA,
                     {"nada respondeu", "endereço 192.0.2.7", "nenhuma conexão TCP", "limite de conexão de 30 s",
                      "descarta"},
                     {"aceita", "se cala"}});
    FatosDaTransferencia tcp = syn;
    tcp.conectou = true;
    casos.push_back({"TCP sem TLS", tcp, SERVICO_PORTAL, CAUSA_SEM_RESPOSTA,
                     {"aceitou a conexão TCP e se calou", "TLS não terminou", "limite de conexão de 30 s"}, {}});
    FatosDaTransferencia calado = tcp;
    calado.tlsConcluido = true;
    // With TLS done and 120 s gone, the limit that ran out is the one of the whole transfer.
    calado.segundos = 120.0;
    casos.push_back({"TLS e nada mais", calado, SERVICO_PORTAL, CAUSA_SEM_RESPOSTA,
                     {"aceitou a conexão e o TLS e não respondeu", "limite da transferência de 120 s"}, {}});
    FatosDaTransferencia pagina = calado;
    // The page service is expected to be described without TLS. An unfinished handshake must
    // therefore not be reported, unlike the portal case above with the same two flags.
    pagina.tlsConcluido = false;
    casos.push_back({"HTTP sem resposta", pagina, SERVICO_PAGINA, CAUSA_SEM_RESPOSTA,
                     {"aceitou a conexão e não respondeu"}, {"TLS"}});
    FatosDaTransferencia gota = pagina;
    gota.httpCode = 200;
    gota.bytesRecebidos = 12;
    // With 12 bytes received and 352 announced, the text must give both numbers, as "12 de 352
    // bytes", along with the status already received.
    gota.tamanhoAnunciado = 352;
    casos.push_back({"resposta pela metade", gota, SERVICO_PAGINA, CAUSA_SEM_RESPOSTA,
                     {"não terminou no limite da transferência de 120 s", "chegaram só 12 de 352 bytes",
                      "status HTTP 200"},
                     {}});
    for (const Caso& c : casos) conferir(c, false);
}

// Covers connections that broke after or during their use, and proxies standing in the way. The
// wording must keep a reset apart from an ordinary close, and a fault of the proxy apart from one
// of the portal.
TEST_F(CausasDoTransporte, CortesEProxy) {
    std::vector<Caso> casos;
    FatosDaTransferencia meio = fatosDe(CURLE_RECV_ERROR, "portal.exemplo", "192.0.2.7", 5010);
    // The system error stays 0 in this record, so the message is what names the reset.
    snprintf(meio.erro, sizeof meio.erro, "Recv failure: Connection reset by peer");
    meio.conectou = true;
    meio.httpCode = 200;
    meio.bytesRecebidos = 176;
    meio.tamanhoAnunciado = 352;
    casos.push_back({"reset no meio do corpo", meio, SERVICO_PAGINA, CAUSA_FALHA_DE_TRANSFERENCIA,
                     {"endereço 192.0.2.7", "cortada (TCP reset) no meio da resposta", "176 de 352 bytes"}, {}});
    FatosDaTransferencia aperto = meio;
    // Status and bytes go back to zero while the announced 352 stays from the copy. The text must
    // still say that no answer came, and not count bytes of a body.
    aperto.httpCode = 0;
    aperto.bytesRecebidos = 0;
    aperto.tlsConcluido = true;
    aperto.porta = 443;
    casos.push_back({"reset depois do TLS", aperto, SERVICO_PORTAL, CAUSA_FALHA_DE_TRANSFERENCIA,
                     {"cortada (TCP reset) logo depois do aperto de mão TLS", "sem resposta ao pedido"}, {}});
    // The library may report a reset under TLS only as an early end, with the reset's
    // number as the system's error.
    FatosDaTransferencia cedo = fatosDe(CURLE_PARTIAL_FILE, "portal.exemplo", "192.0.2.7", 443);
    snprintf(cedo.erro, sizeof cedo.erro, "transfer closed with 2000 bytes remaining to read");
    cedo.conectou = cedo.tlsConcluido = true;
    cedo.httpCode = 200;
    cedo.bytesRecebidos = 2000;
    cedo.tamanhoAnunciado = 4000;
    FatosDaTransferencia cedoComReset = cedo;
    // The sole difference from the case before. Without this number the same early end must not
    // mention a reset; with it, the text must.
    cedoComReset.erroSistema = ECONNRESET;
    casos.push_back({"fim antes da hora", cedo, SERVICO_PORTAL, CAUSA_FALHA_DE_TRANSFERENCIA,
                     {"foi fechada no meio da resposta", "2000 de 4000 bytes"}, {"reset"}});
    casos.push_back({"fim antes da hora por reset", cedoComReset, SERVICO_PORTAL, CAUSA_FALHA_DE_TRANSFERENCIA,
                     {"cortada (TCP reset) no meio da resposta", "2000 de 4000 bytes"}, {}});
    FatosDaTransferencia nada = fatosDe(CURLE_GOT_NOTHING, "portal.exemplo", "192.0.2.7", 5010);
    nada.conectou = true;
    casos.push_back({"fechou sem nada", nada, SERVICO_PAGINA, CAUSA_FALHA_DE_TRANSFERENCIA,
                     {"fechou sem responder nada"}, {"reset"}});
    FatosDaTransferencia nadaPorReset = nada;
    nadaPorReset.tlsConcluido = true;
    // Here too the system error decides: "fechou" is right for the plain empty answer above and
    // wrong for this one.
    nadaPorReset.erroSistema = ECONNRESET;
    casos.push_back({"nada, por um reset", nadaPorReset, SERVICO_PORTAL, CAUSA_FALHA_DE_TRANSFERENCIA,
                     {"cortada (TCP reset) logo depois do aperto de mão TLS, sem resposta ao pedido"}, {"fechou"}});
    FatosDaTransferencia envio = fatosDe(CURLE_SEND_ERROR, "portal.exemplo", "192.0.2.7", 443);
    // A broken pipe is told as a connection that was closed, and the word reset must not appear.
    snprintf(envio.erro, sizeof envio.erro, "Send failure: Broken pipe");
    casos.push_back({"envio falhou", envio, SERVICO_PORTAL, CAUSA_FALHA_DE_TRANSFERENCIA,
                     {"não pôde ser enviado inteiro", "foi fechada"}, {"reset"}});
    FatosDaTransferencia claro = fatosDe(CURLE_SSL_CONNECT_ERROR, "portal.exemplo", "192.0.2.7", 443);
    // The peer's bytes were not TLS at all, so advice about protocol versions would mislead; hence
    // "TLS 1.3" among the absent pieces.
    snprintf(claro.erro, sizeof claro.erro, "OpenSSL/3.0.22: error:0A00010B:SSL routines::wrong version number");
    claro.conectou = true;
    casos.push_back({"texto puro numa porta TLS", claro, SERVICO_PORTAL, CAUSA_TLS_RECUSADO,
                     {"aceitou a conexão TCP, mas não responde em TLS", "ali não há TLS"}, {"TLS 1.3"}});
    FatosDaTransferencia tunel = fatosDe(CURLE_RECV_ERROR, "portal.exemplo", "192.0.2.9", 443);
    snprintf(tunel.erro, sizeof tunel.erro, "CONNECT tunnel failed, response 407");
    snprintf(tunel.proxy, sizeof tunel.proxy, "http://proxy.loja:3128");
    snprintf(tunel.variavelProxy, sizeof tunel.variavelProxy, "https_proxy");
    // The proxy's answer to CONNECT has its own field, and httpCode stays 0 because the portal
    // never answered. The connection flag set next speaks of the proxy.
    tunel.statusProxy = 407;
    tunel.conectou = true;
    casos.push_back({"proxy pede senha no CONNECT", tunel, SERVICO_PORTAL, CAUSA_RESPOSTA_HTTP,
                     {"o proxy http://proxy.loja:3128", "https_proxy", "pede usuário e senha (HTTP 407)",
                      "portal.exemplo porta 443"},
                     {}});
    // The address is empty because the lookup failed. The name to blame is the proxy's, though the
    // host field still holds the portal.
    FatosDaTransferencia nomeProxy = fatosDe(CURLE_COULDNT_RESOLVE_PROXY, "portal.exemplo", "", 443);
    snprintf(nomeProxy.proxy, sizeof nomeProxy.proxy, "http://proxy.invalid:3128");
    snprintf(nomeProxy.variavelProxy, sizeof nomeProxy.variavelProxy, "https_proxy");
    casos.push_back({"nome do proxy", nomeProxy, SERVICO_PORTAL, CAUSA_NOME_NAO_RESOLVIDO,
                     {"o nome do proxy http://proxy.invalid:3128", "https_proxy"}, {}});
    FatosDaTransferencia semProxy = fatosDe(CURLE_COULDNT_CONNECT, "portal.exemplo", "192.0.2.9", 443);
    snprintf(semProxy.proxy, sizeof semProxy.proxy, "http://192.0.2.9:3128");
    snprintf(semProxy.variavelProxy, sizeof semProxy.variavelProxy, "https_proxy");
    casos.push_back({"proxy que não atende", semProxy, SERVICO_PORTAL, CAUSA_CONEXAO_RECUSADA,
                     {"a conexão com o proxy http://192.0.2.9:3128", "endereço 192.0.2.9", "não atende"}, {"DNS"}});
    // An FTP code that no HTTPS transfer should give, picked to reach the fallback: a general
    // cause that still names host, port and the number 14.
    FatosDaTransferencia outro = fatosDe(CURLE_FTP_WEIRD_227_FORMAT, "portal.exemplo", "192.0.2.7", 443);
    casos.push_back({"resultado sem regra", outro, SERVICO_PORTAL, CAUSA_FALHA_DE_TRANSFERENCIA,
                     {"portal.exemplo porta 443", "resultado 14 da biblioteca"}, {}});
    for (const Caso& c : casos) conferir(c, false);
}

// These transfers succeeded for the library, and the HTTP status is what went wrong. A redirect is
// judged by whether its target is the server that was asked.
TEST_F(CausasDoTransporte, StatusDeRedirecionamentoEDeProxy) {
    std::vector<Caso> casos;
    FatosDaTransferencia cativo = fatosDe(CURLE_OK, "portal.exemplo", "192.0.2.7", 5010);
    // The library has a text even for success. Left in place, it would be demanded from the
    // evidence by the shared checker.
    cativo.erro[0] = '\0';
    cativo.httpCode = 302;
    snprintf(cativo.destino, sizeof cativo.destino, "http://login.rede-da-loja.exemplo/entrar?volta=1");
    casos.push_back({"portal cativo", cativo, SERVICO_PAGINA, CAUSA_RESPOSTA_HTTP,
                     {"redirecionado (HTTP 302) para outro servidor", "\"http://login.rede-da-loja.exemplo/entrar?volta=1\""},
                     {}});
    FatosDaTransferencia mesmo = cativo;
    // Same host and same port 5010 as the request, so the text must not speak of another server.
    snprintf(mesmo.destino, sizeof mesmo.destino, "http://portal.exemplo:5010/outra.html");
    casos.push_back({"redireciona para si", mesmo, SERVICO_PAGINA, CAUSA_RESPOSTA_HTTP,
                     {"redirecionamento (HTTP 302) para \"http://portal.exemplo:5010/outra.html\""}, {"outro servidor"}});
    FatosDaTransferencia pede = cativo;
    pede.httpCode = 407;
    // Clears the target copied from the redirect case. On a plain HTTP request the proxy's 407
    // arrives as the status itself, not in the separate field used for CONNECT.
    pede.destino[0] = '\0';
    snprintf(pede.proxy, sizeof pede.proxy, "http://proxy.loja:3128");
    snprintf(pede.variavelProxy, sizeof pede.variavelProxy, "http_proxy");
    casos.push_back({"proxy pede senha na página", pede, SERVICO_PAGINA, CAUSA_RESPOSTA_HTTP,
                     {"o proxy http://proxy.loja:3128 (da variável de ambiente http_proxy) pede usuário e senha"}, {}});
    for (const Caso& c : casos) conferir(c, true);
}
