#include "platform/plataforma.h"

#include <cjson/cJSON.h>
#include <curl/curl.h>
#include <gtest/gtest.h>

#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <sstream>

#include "apoio.h"
#include "apoio_servicos.h"
#include "log/memoria.h"
#include "web/cliente_http.h"

namespace {

class ClienteHttp : public testing::Test {
protected:
    ServicosDeTeste servicos;
    void SetUp() override { ASSERT_TRUE(iniciarServicos(servicos)); configurarPara(servicos); }
    void TearDown() override { pararServicos(servicos); }

    std::string url(const std::string& resto) { return "https://" + servicos.endereco + resto; }
    std::string urlPagina() { return "http://" + servicos.endereco + ":5010/installer_integrity_ckeck.html"; }
};

void liberar(JsonResponse* r) {
    cJSON_Delete(r->json);
    free_s(r);
}

void liberar(HtmlResponse* r) {
    if (r->html) free_s(r->html);
    free_s(r);
}

cJSON* pedidoUpdate(const char* id) {
    cJSON* objeto = cJSON_CreateObject();
    cJSON_AddStringToObject(objeto, "m", "get_server_date");
    cJSON_AddStringToObject(objeto, "u", id);
    return objeto;
}

// The library's default CA folder, the system's trusted set on Debian.
const char* PASTA_CAS_DO_SISTEMA = "/etc/ssl/certs";

// Runs each request in a child process whose system CA folder is the given one, bound
// over the real folder in a mount namespace of the child's own (the machine's folder
// stays as it is; private, so that the bind does not reach it). The statuses in order,
// or none and in erro what went wrong in the child.
std::vector<long> comPastaDeCasDoSistema(const std::string& pasta, const std::vector<std::function<long()>>& pedidos,
                                         std::string& erro) {
    int canal[2];
    if (pipe(canal) != 0) {
        erro = "pipe";
        return {};
    }
    pid_t pid = fork();
    if (pid == 0) {
        close(canal[0]);
        if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            mount(pasta.c_str(), PASTA_CAS_DO_SISTEMA, nullptr, MS_BIND, nullptr) != 0) {
            dprintf(canal[1], "erro %s\n", strerror(errno));
            _exit(1);
        }
        for (const auto& pedido : pedidos) dprintf(canal[1], "%ld\n", pedido());
        _exit(0);
    }
    close(canal[1]);
    std::string saida;
    char bloco[256];
    ssize_t n;
    while ((n = read(canal[0], bloco, sizeof bloco)) > 0) saida.append(bloco, (size_t)n);
    close(canal[0]);
    int fim = -1;
    if (pid < 0 || waitpid(pid, &fim, 0) != pid || !WIFEXITED(fim) || WEXITSTATUS(fim) != 0) {
        erro = "the child did not end well: " + saida;
        return {};
    }
    std::vector<long> status;
    std::istringstream linhas(saida);
    for (std::string linha; std::getline(linhas, linha);) status.push_back(atol(linha.c_str()));
    return status;
}

}  // namespace

TEST_F(ClienteHttp, GetJsonLeStatusECorpoOuRegistraAFalhaDoParse) {
    struct Caso {
        const char* nome;
        const char* roteiro;
        const char* caminho;
        long status;
        bool temJson;
        const char* linhaParse;  // the parse failure line, or NULL when none is expected
    };
    const Caso casos[] = {
        {"json 200", "{}", "/request_services/get_last_udp_comm.json?id=1", 200, true, nullptr},
        {"404 com html", "{}", "/outro", 404, false, "FALHA AO DAR PARSE NO JSON : <html>"},
        {"corpo vazio", R"({"portal": {"corpo": ""}})", "/request_services/get_last_udp_comm.json?id=1", 200, false,
         "FALHA AO DAR PARSE NO JSON : \n"},
        {"500 com json", R"({"portal": {"status": 500, "corpo": "{\"erro\": 1}"}})",
         "/request_services/get_last_udp_comm.json?id=1", 500, true, nullptr},
    };
    unsetenv("VEXDIAGNOSE_SENHA_CHAVE");
    for (const Caso& caso : casos) {
        SCOPED_TRACE(caso.nome);
        ASSERT_TRUE(mudarRoteiro(servicos, caso.roteiro));
        int antes = contarNoLogDados("FALHA AO DAR PARSE NO JSON");
        JsonResponse* r = httpRequest(url(caso.caminho).c_str());
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->httpCode, caso.status);
        EXPECT_EQ(r->json != nullptr, caso.temJson);
        EXPECT_EQ(contarNoLogDados("FALHA AO DAR PARSE NO JSON") - antes, caso.linhaParse ? 1 : 0);
        if (caso.linhaParse) {
            EXPECT_EQ(contarNoLogDados(caso.linhaParse), 1);
        }
        liberar(r);
    }
    EXPECT_EQ(contarNoLogDados("requisicao falhou"), 0);
}

TEST_F(ClienteHttp, FalhaAntesDaRespostaDaStatusZeroEUmaLinha) {
    // Nothing listens on port 9 of the stand-in's address: the connection is refused.
    std::string recusada = "https://" + servicos.endereco + ":9/";
    JsonResponse* r = httpRequest(recusada.c_str());
    EXPECT_EQ(r->httpCode, 0);
    EXPECT_EQ(r->json, nullptr);
    liberar(r);
    HtmlResponse* h = httpRequestHtml(("http://" + servicos.endereco + ":9/").c_str());
    EXPECT_EQ(h->httpCode, 0);
    EXPECT_EQ(h->html, nullptr);
    liberar(h);
    EXPECT_EQ(contarNoLogDados("requisicao falhou : Couldn't connect to server\n"), 2);
    EXPECT_EQ(contarNoLogDados("[ERROR] httpRequest() - Linha 291 # requisicao falhou"), 1);
    EXPECT_EQ(contarNoLogDados("[ERROR] httpRequestHtml() - Linha 341 # requisicao falhou"), 1);
    EXPECT_EQ(contarNoLogDados("json : (null)"), 1);
    EXPECT_EQ(contarNoLogDados("html : (null)"), 1);
}

TEST_F(ClienteHttp, PaginaChegaComoFoiServida) {
    struct Caso {
        const char* roteiro;
        std::string esperado;
    };
    std::string pagina = lerArquivo(caminhoPagina());
    const Caso casos[] = {
        {"{}", pagina},
        {R"({"pagina": {"forma": "quebra_final"}})", pagina + "\r\n"},
        {R"({"pagina": {"corpo": ""}})", ""},
    };
    for (const Caso& caso : casos) {
        SCOPED_TRACE(caso.roteiro);
        ASSERT_TRUE(mudarRoteiro(servicos, caso.roteiro));
        HtmlResponse* h = httpRequestHtml(urlPagina().c_str());
        EXPECT_EQ(h->httpCode, 200);
        ASSERT_NE(h->html, nullptr);
        EXPECT_EQ(std::string(h->html), caso.esperado);
        liberar(h);
    }
}

// Each answer carries the facts of its own transfer: a later request changes nothing
// of an earlier answer's record.
TEST_F(ClienteHttp, CadaRespostaLevaOsFatosDaSuaTransferencia) {
    std::string pagina = lerArquivo(caminhoPagina());
    HtmlResponse* h = httpRequestHtml(urlPagina().c_str());
    JsonResponse* falhou = httpRequest(("https://" + servicos.endereco + ":9/").c_str());
    ASSERT_NE(h, nullptr);
    ASSERT_NE(falhou, nullptr);
    EXPECT_EQ(h->fatos.codigo, 0);
    EXPECT_EQ(h->fatos.httpCode, 200);
    EXPECT_TRUE(h->fatos.conectou);
    EXPECT_FALSE(h->fatos.tlsConcluido);  // plain HTTP
    EXPECT_EQ(std::string(h->fatos.endereco), servicos.endereco);
    EXPECT_EQ(h->fatos.porta, 5010);
    EXPECT_EQ(h->fatos.bytesRecebidos, pagina.size());
    EXPECT_EQ(h->tamanho, pagina.size());

    EXPECT_EQ(falhou->fatos.codigo, CURLE_COULDNT_CONNECT);
    EXPECT_FALSE(falhou->fatos.conectou);
    EXPECT_EQ(falhou->fatos.porta, 9);
    EXPECT_EQ(std::string(falhou->fatos.endereco), servicos.endereco);

    JsonResponse* r = httpRequest(url("/request_services/get_last_udp_comm.json?id=1").c_str());
    ASSERT_NE(r, nullptr);
    EXPECT_TRUE(r->fatos.conectou);
    EXPECT_TRUE(r->fatos.tlsConcluido);
    EXPECT_NE(std::string(r->fatos.sujeito), "");
    EXPECT_GT(r->fatos.validoAte, r->fatos.validoDesde);
    EXPECT_GT(r->fatos.validoAte, (int64_t)time(nullptr));
    EXPECT_EQ(r->fatos.erroVerificacao, 0);
    EXPECT_EQ(h->fatos.codigo, 0);  // untouched by the later transfers
    liberar(h);
    liberar(falhou);
    liberar(r);
}

TEST_F(ClienteHttp, PostDoUpdateLevaOFormularioSemCodificarNaPorta5019) {
    cJSON* pedido = pedidoUpdate("123456");
    // No path and no port in the URL: the port comes apart, the path is "/".
    JsonResponse* r = httpRequestUpdate(("https://" + servicos.endereco).c_str(), 5019, pedido);
    EXPECT_EQ(r->httpCode, 200);
    ASSERT_NE(r->json, nullptr);
    EXPECT_NE(cJSON_GetObjectItemCaseSensitive(r->json, "date"), nullptr);
    liberar(r);

    std::vector<std::string> pedidos = pedidosDe(servicos, "update");
    ASSERT_EQ(pedidos.size(), 1u);
    EXPECT_EQ(membroDe(pedidos[0], "metodo"), "POST");
    EXPECT_EQ(membroDe(pedidos[0], "alvo"), "/");
    EXPECT_EQ(membroDe(pedidos[0], "porta"), "5019");
    EXPECT_EQ(membroDe(pedidos[0], "tls"), "TLSv1.3");
    EXPECT_EQ(membroDe(pedidos[0], "corpo"), "data={\n\t\"m\":\t\"get_server_date\",\n\t\"u\":\t\"123456\"\n}");
    EXPECT_NE(pedidos[0].find("\"content-type\": \"application/x-www-form-urlencoded\""), std::string::npos);
    EXPECT_NE(pedidos[0].find("\"commonName\": \"pdv-teste\""), std::string::npos);
    EXPECT_EQ(contarNoLogDados("[INFO] httpRequestUpdate() - Linha 373 # data : data={\n\t\"m\":\t\"get_server_date\","),
              1);
    cJSON_Delete(pedido);
}

TEST_F(ClienteHttp, UpdateRecusaPeerQueNaoProva) {
    struct Caso {
        const char* nome;
        const char* roteiro;
        std::map<std::string, std::string> configuracao;
        const char* erro;
    };
    const Caso casos[] = {
        {"servidor so com TLS 1.2", R"({"tls12": ["update"]})", {}, "SSL connect error"},
        {"certificado de outra CA", R"({"outra_ca": ["update"]})", {},
         "SSL peer certificate or SSH remote key was not OK"},
        // The key cannot be decrypted: it fails on our side, before any proof is sent.
        {"senha errada", "{}", {{"senhaChaveClienteUpdate", "errada123"}}, "Problem with the local SSL certificate"},
        // No passphrase anywhere, as the sample settings ship: the same local failure,
        // not a crash inside the library.
        {"sem senha", "{}", {{"senhaChaveClienteUpdate", ""}}, "Problem with the local SSL certificate"},
        // TLS 1.3 refuses it after our side is done: sending or receiving fails, by timing.
        {"sem certificado de cliente", "{}", {{"certificadoClienteUpdate", ""}, {"chaveClienteUpdate", ""}}, nullptr},
    };
    unsetenv("VEXDIAGNOSE_SENHA_CHAVE");
    for (const Caso& caso : casos) {
        SCOPED_TRACE(caso.nome);
        ASSERT_TRUE(mudarRoteiro(servicos, caso.roteiro));
        configurarPara(servicos, caso.configuracao);
        std::string linha = std::string("[ERROR] httpRequestUpdate() - Linha 435 # Requisicao falhou : ") +
                            (caso.erro ? caso.erro : "") + (caso.erro ? "\n" : "");
        int antes = contarNoLogDados("Requisicao falhou : ");
        int antesErro = contarNoLogDados(linha);
        int antesSistema = contarNoLogDados("Erro especifico do sistema: ");
        cJSON* pedido = pedidoUpdate("123456");
        JsonResponse* r = httpRequestUpdate(("https://" + servicos.endereco).c_str(), 5019, pedido);
        cJSON_Delete(pedido);
        EXPECT_EQ(r->httpCode, 0);
        EXPECT_EQ(r->json, nullptr);
        liberar(r);
        EXPECT_EQ(contarNoLogDados("Requisicao falhou : ") - antes, 1);
        EXPECT_EQ(contarNoLogDados(linha) - antesErro, 1);
        EXPECT_EQ(contarNoLogDados("Erro especifico do sistema: ") - antesSistema, 1);
    }
    // None of them got as far as a request.
    for (const std::string& linha : pedidosDe(servicos, "update")) EXPECT_EQ(membroDe(linha, "metodo"), "") << linha;
}

// The other CA of the stand-in sits in the system's CA folder. A request that names
// its own anchors trusts them alone; with none named, the system's set is trusted.
TEST_F(ClienteHttp, AncoraPropriaNaoAceitaAPastaDeCasDoSistema) {
    std::string pasta = pastaDoTeste() + "/cas-do-sistema";
    ASSERT_EQ(system(("mkdir -p " + pasta + " && cp " + servicos.pastaPki + "/outra-ca.pem " + pasta +
                      " && openssl rehash " + pasta).c_str()),
              0);
    // The library refuses a system set whose CA file does not read: it holds the
    // stand-in's own CA, which signed none of the servers the cases meet.
    escreverArquivo(pasta + "/ca-certificates.crt", lerArquivo(servicos.pastaPki + "/ca.pem"));
    ASSERT_TRUE(mudarRoteiro(servicos, R"({"outra_ca": ["update", "portal"]})"));

    struct Caso {
        const char* nome;
        std::map<std::string, std::string> configuracao;
        bool update;
        long status;
    };
    const Caso casos[] = {
        {"update: so certificadoCaUpdate", {}, true, 0},
        {"portal: so caWebServices", {}, false, 0},
        {"portal sem caWebServices: as CAs do sistema", {{"caWebServices", ""}}, false, 200},
    };
    std::vector<std::function<long()>> pedidos;
    for (const Caso& caso : casos)
        pedidos.push_back([this, &caso]() {
            configurarPara(servicos, caso.configuracao);
            if (!caso.update) {
                JsonResponse* r = httpRequest(url("/request_services/get_last_udp_comm.json?id=1").c_str());
                long status = r->httpCode;
                liberar(r);
                return status;
            }
            cJSON* pedido = pedidoUpdate("123456");
            JsonResponse* r = httpRequestUpdate(("https://" + servicos.endereco).c_str(), 5019, pedido);
            cJSON_Delete(pedido);
            long status = r->httpCode;
            liberar(r);
            return status;
        });
    std::string erro;
    std::vector<long> status = comPastaDeCasDoSistema(pasta, pedidos, erro);
    ASSERT_EQ(erro, "");
    ASSERT_EQ(status.size(), std::size(casos));
    for (size_t i = 0; i < status.size(); i++) EXPECT_EQ(status[i], casos[i].status) << casos[i].nome;
    const char* recusa = "falhou : SSL peer certificate or SSH remote key was not OK\n";
    EXPECT_EQ(contarNoLogDados(std::string("[ERROR] httpRequestUpdate() - Linha 435 # Requisicao ") + recusa), 1);
    EXPECT_EQ(contarNoLogDados(std::string("[ERROR] httpRequest() - Linha 291 # requisicao ") + recusa), 1);
}

TEST_F(ClienteHttp, PemComOuSemQuebraFinalServem) {
    std::string p = servicos.pastaPki;
    const std::map<std::string, std::string> formas[] = {
        {},  // the program's files: no final line break
        {{"certificadoClienteUpdate", p + "/cliente.pem"}, {"chaveClienteUpdate", p + "/cliente-chave.pem"},
         {"certificadoCaUpdate", p + "/ca.pem"}, {"caWebServices", p + "/ca.pem"}},
    };
    for (const auto& forma : formas) {
        configurarPara(servicos, forma);
        cJSON* pedido = pedidoUpdate("77");
        JsonResponse* r = httpRequestUpdate(("https://" + servicos.endereco).c_str(), 5019, pedido);
        cJSON_Delete(pedido);
        EXPECT_EQ(r->httpCode, 200);
        liberar(r);
        JsonResponse* g = httpRequest(url("/request_services/get_last_udp_comm.json?id=77").c_str());
        EXPECT_EQ(g->httpCode, 200);
        liberar(g);
    }
    EXPECT_EQ(lerArquivo(p + "/cliente-chave-programa.pem").back(), '-');
    EXPECT_EQ(lerArquivo(p + "/cliente-chave.pem").back(), '\n');
}

TEST_F(ClienteHttp, ServidorCaladoNaoPrendeATransferencia) {
    // In each row one limit must end the request, and the time it took tells which
    // one did: never before that limit, and well before the other would have. The
    // bounds are wide on purpose; they tell the limits apart, not how fast anything is.
    struct Caso {
        const char* roteiro;
        const char* url;  // relative to the address
        bool update;
        const char* erro;
        const char* limiteConexao;
        const char* limiteTransferencia;
        double minimo, maximo;  // seconds the request may take
    };
    const Caso casos[] = {
        // Accepts the connection and never starts TLS: the 1 s connection limit ends it,
        // long before the 30 s whole-transfer limit would.
        {R"({"silencio": {"update": "antes"}})", "", true, "Requisicao falhou : Timeout was reached\n", "1", "30", 1,
         15},
        {R"({"silencio": {"portal": "antes"}})", "/request_services/get_last_udp_comm.json?id=1", false,
         "requisicao falhou : Timeout was reached\n", "1", "30", 1, 15},
        // Reads the request and never answers: the 3 s whole-transfer limit ends it, and
        // the 1 s connection limit, met once connected, does not.
        {R"({"silencio": {"pagina": "depois"}})", ":5010/installer_integrity_ckeck.html", false,
         "requisicao falhou : Timeout was reached\n", "1", "3", 3, 15},
        {R"({"silencio": {"update": "depois"}})", "", true, "Requisicao falhou : Timeout was reached\n", "1", "3", 3,
         15},
    };
    for (const Caso& caso : casos) {
        SCOPED_TRACE(caso.roteiro);
        configurarPara(servicos, {{"tempoLimiteConexaoSegundos", caso.limiteConexao},
                                  {"tempoLimiteTransferenciaSegundos", caso.limiteTransferencia}});
        ASSERT_TRUE(mudarRoteiro(servicos, caso.roteiro));
        int antes = contarNoLogDados(caso.erro);
        auto inicio = std::chrono::steady_clock::now();
        long status;
        if (caso.update) {
            cJSON* pedido = pedidoUpdate("1");
            JsonResponse* r = httpRequestUpdate(("https://" + servicos.endereco).c_str(), 5019, pedido);
            cJSON_Delete(pedido);
            status = r->httpCode;
            liberar(r);
        } else if (strstr(caso.url, ":5010")) {
            HtmlResponse* h = httpRequestHtml(("http://" + servicos.endereco + caso.url).c_str());
            status = h->httpCode;
            liberar(h);
        } else {
            JsonResponse* r = httpRequest(url(caso.url).c_str());
            status = r->httpCode;
            liberar(r);
        }
        double segundos = std::chrono::duration<double>(std::chrono::steady_clock::now() - inicio).count();
        EXPECT_GE(segundos, caso.minimo - 0.05);  // less a hair, for the two clocks
        EXPECT_LT(segundos, caso.maximo);
        EXPECT_EQ(status, 0);
        EXPECT_EQ(contarNoLogDados(caso.erro) - antes, 1);
    }
}

TEST_F(ClienteHttp, RastroNaoMostraSenhaNemChave) {
    std::string chave = lerArquivo(servicos.pastaPki + "/cliente-chave-programa.pem");
    const char* senhas[] = {nullptr, "errada123"};
    for (const char* senha : senhas) {
        if (senha) configurarPara(servicos, {{"senhaChaveClienteUpdate", senha}});
        testing::internal::CaptureStderr();
        cJSON* pedido = pedidoUpdate("123456");
        JsonResponse* r = httpRequestUpdate(("https://" + servicos.endereco).c_str(), 5019, pedido);
        cJSON_Delete(pedido);
        liberar(r);
        std::string rastro = testing::internal::GetCapturedStderr();
        EXPECT_NE(rastro.find("* "), std::string::npos) << "the library's trace is on standard error";
        EXPECT_EQ(rastro.find(servicos.senha), std::string::npos);
        EXPECT_EQ(rastro.find("errada123"), std::string::npos);
        EXPECT_EQ(rastro.find("DEK-Info"), std::string::npos);
        // No line of the key's body shows up either.
        size_t linha = chave.find("\n\n") + 2;
        EXPECT_EQ(rastro.find(chave.substr(linha, 64)), std::string::npos);
    }
    for (const std::string& l : linhasLogDados()) EXPECT_EQ(l.find(servicos.senha), std::string::npos) << l;
}

TEST(RastroDaBiblioteca, PrefixaComoABibliotecaEOcultaOSegredo) {
    struct Caso {
        int tipo;
        std::string dados;
        const char* segredo;
        std::string esperado;
    };
    const Caso casos[] = {
        {CURLINFO_TEXT, "Connected\n", "abcdefghi", "* Connected\n"},
        {CURLINFO_HEADER_OUT, "POST / HTTP/1.1\r\n", nullptr, "> POST / HTTP/1.1\r\n"},
        {CURLINFO_HEADER_IN, "HTTP/1.1 200 OK\r\n", "", "< HTTP/1.1 200 OK\r\n"},
        {CURLINFO_TEXT, "pass abcdefghi and abcdefghi\n", "abcdefghi", "* pass ***** and *****\n"},
        {CURLINFO_TEXT, std::string("a\0abcdefghi", 11), "abcdefghi", std::string("* a\0*****", 9)},
        {CURLINFO_DATA_OUT, "data={\"u\":\"1\"}", nullptr, ""},
        {CURLINFO_DATA_IN, "{}", nullptr, ""},
        {CURLINFO_SSL_DATA_OUT, "\x16\x03\x01", nullptr, ""},
    };
    for (const Caso& caso : casos) {
        char* texto = nullptr;
        size_t tamanho = 0;
        FILE* memoria = open_memstream(&texto, &tamanho);
        escreverRastro(memoria, caso.tipo, caso.dados.data(), caso.dados.size(), caso.segredo);
        fclose(memoria);
        EXPECT_EQ(std::string(texto, tamanho), caso.esperado) << caso.dados;
        free(texto);
    }
}

TEST(CodificacaoUrl, SoOQueNaoEDecimalMuda) {
    const std::pair<const char*, const char*> casos[] = {
        {"123456", "123456"},
        {"", ""},
        {"12 34", "12%2034"},
        {"1&id=2", "1%26id%3D2"},
        {"a/b?c#d", "a%2Fb%3Fc%23d"},
        {"ção", "%C3%A7%C3%A3o"},
        {"A-z_0.9~", "A-z_0.9~"},
    };
    for (const auto& caso : casos) {
        char* codificado = codificarParaUrl(caso.first);
        ASSERT_NE(codificado, nullptr);
        EXPECT_STREQ(codificado, caso.second);
        free_s(codificado);
    }
    EXPECT_EQ(codificarParaUrl(nullptr), nullptr);
}

TEST(WriteCallback, AcumulaOuRecusaSemPerderOQueTinha) {
    ResponseBuffer buffer = {(char*)malloc(1), 0, 0};
    buffer.memory[0] = '\0';
    char abc[] = "abc";
    EXPECT_EQ(writeCallback(abc, 1, 3, &buffer), 3u);
    EXPECT_EQ(writeCallback(abc, 3, 1, &buffer), 3u);
    EXPECT_STREQ(buffer.memory, "abcabc");
    EXPECT_EQ(buffer.size, 6u);

    // A block whose size overflows, then a failed reallocation: nothing taken, the
    // text is kept, the allocation failure is logged as logME logs it.
    EXPECT_EQ(writeCallback(abc, SIZE_MAX / 2, 3, &buffer), 0u);
    EXPECT_EQ(writeCallback(abc, 1, SIZE_MAX - 3, &buffer), 0u);
    falharAlocacoes([](size_t, size_t) { return true; });
    EXPECT_EQ(writeCallback(abc, 1, 3, &buffer), 0u);
    restaurarChamadas();
    EXPECT_STREQ(buffer.memory, "abcabc");
    EXPECT_EQ(buffer.size, 6u);
    EXPECT_EQ(contarNoLogDados("[ERROR] logME() - Linha 284 # falha ao alocar memoria"), 3);
    EXPECT_EQ(contarNoLogDados("[ERROR] logME() - Linha 285 # retornando NULL"), 3);
    free(buffer.memory);
}

TEST(WriteCallback, LimiteRecusaOBlocoQueOPassaSemFalhaDeAlocacao) {
    // Up to the bound every byte is taken; a block that would pass it is refused whole,
    // with the body kept as it was and no allocation failure logged.
    ResponseBuffer buffer = {(char*)malloc(1), 0, 5};
    buffer.memory[0] = '\0';
    char abc[] = "abc";
    int falhas = contarNoLogDados("[ERROR] logME() - Linha 284 # falha ao alocar memoria");
    EXPECT_EQ(writeCallback(abc, 1, 3, &buffer), 3u);
    EXPECT_EQ(writeCallback(abc, 1, 3, &buffer), 0u);
    EXPECT_EQ(writeCallback(abc, 1, 2, &buffer), 2u);
    EXPECT_EQ(writeCallback(abc, 1, 1, &buffer), 0u);
    EXPECT_STREQ(buffer.memory, "abcab");
    EXPECT_EQ(buffer.size, 5u);
    EXPECT_EQ(contarNoLogDados("[ERROR] logME() - Linha 284 # falha ao alocar memoria"), falhas);
    free(buffer.memory);
}

// Bodies a fuzz target failed on. A bare number parses; the library's error position is
// asked only after a failure (the instrumented library stops the fuzz target otherwise,
// tests/fuzz/fuzz_json_web replays the input); a body cut short logs where it stops.
TEST(ParseDaResposta, CorposQueOFuzzAchou) {
    struct Caso {
        const char* corpo;
        bool json;
        int falhasLogadas;
    };
    const Caso casos[] = {{"5", true, 0}, {"{\"a\": ", false, 1}, {"{\"date\": {\"result\": \"0\"}}", true, 0}};
    int falhas = 0;
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.corpo);
        JsonResponse* r = parseJson(mallocString(c.corpo), 200);
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->json != nullptr, c.json);
        falhas += c.falhasLogadas;
        EXPECT_EQ(contarNoLogDados("FALHA AO DAR PARSE NO JSON"), falhas);
        cJSON_Delete(r->json);
        free_s(r);
    }
}

TEST(ParseDaResposta, TextoNuloEFalhaDoRegistro) {
    JsonResponse* r = parseJson(nullptr, 0);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->json, nullptr);
    free_s(r);
    EXPECT_EQ(contarNoLogDados("[INFO] parseJson() - Linha 223 # json : (null)"), 1);
    EXPECT_EQ(contarNoLogDados("tentou desalocar um ponteiro nulo"), 1);
    EXPECT_EQ(contarNoLogDados("FALHA AO DAR PARSE NO JSON"), 0);

    falharAlocacoes(
        [](size_t, size_t tamanho) { return tamanho == sizeof(JsonResponse) || tamanho == sizeof(HtmlResponse); });
    EXPECT_EQ(parseJson(mallocString("{}"), 200), nullptr);
    EXPECT_EQ(parseHtml(mallocString("<p>"), 200), nullptr);
    restaurarChamadas();
    EXPECT_EQ(contarNoLogDados("[ERROR] logME() - Linha 284 # falha ao alocar memoria"), 2);
    EXPECT_EQ(contarNoLogDados("[INFO] parseHtml() - Linha 205 # http Code : 200"), 1);
}
