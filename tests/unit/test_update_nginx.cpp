// Debian's nginx as the update service: mutual TLS 1.3 served by a real peer.
#include "platform/plataforma.h"

#include <arpa/inet.h>
#include <cjson/cJSON.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <random>

#include "apoio.h"
#include "apoio_servicos.h"
#include "log/memoria.h"
#include "probes/registro.h"
#include "resultados/causas.h"
#include "settings/configuracoes.h"
#include "web/verificacoes_web.h"

namespace {

// Tells whether something accepts TCP connections there by opening one and closing it at once; no
// TLS is spoken.
bool conectar(const std::string& endereco, int porta) {
    int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a = {};
    a.sin_family = AF_INET;
    a.sin_port = htons((uint16_t)porta);
    inet_pton(AF_INET, endereco.c_str(), &a.sin_addr);
    bool ok = connect(s, (sockaddr*)&a, sizeof a) == 0;
    close(s);
    return ok;
}

// Runs one nginx for a test. SetUp picks the address and creates the certificates, the test calls
// iniciar and configurar before validar, and TearDown stops the process even when a failed
// assertion has ended the test body early.
class UpdateNginx : public testing::Test {
protected:
    std::string endereco, pki, senha;
    // Holds -1 while there is no child. parar tests for this before it signals, since kill with a
    // pid of -1 would reach every process the user may signal.
    pid_t nginx = -1;

    void SetUp() override {
        endereco = enderecoLivre(PORTA_UPDATE);
        ASSERT_FALSE(endereco.empty());
        pki = pastaDoTeste() + "/pki";
        // The single quotes keep folders with spaces in one argument. Only standard output is
        // dropped, so an error from the script still shows.
        std::string comando = "python3 '" + pastaFerramentas() + "/pki.py' '" + pki + "' " + endereco + " >/dev/null";
        ASSERT_EQ(system(comando.c_str()), 0);
        senha = lerArquivo(pki + "/senha.txt");
        // The id is a global that may already be set by an earlier test, so it is created only
        // when absent. validar puts it in the request as "u".
        if (!idTls) idTls = mallocString("123456");
    }
    void TearDown() override { parar(); }

    // nginx in the foreground, one process, everything in the test's folder.
    bool iniciar(const char* protocolos, const char* servidor = "servidor") {
        // Returns true once the port accepts a connection, and false when nginx exits first or
        // after 200 waits of 50 ms, about ten seconds. The servidor argument is the base name of
        // the certificate and key files in the pki folder.
        std::string p = pastaDoTeste();
        // The map turns a time such as 2026-01-01T10:00:00+00:00 into "2026-01-01 10:00:00",
        // leaving the zone out. "daemon off" matters to the wait below: a process that put itself
        // in the background would exit and be taken for a failed start.
        std::string conf =
            // As root inside a private user namespace only uid 0 is mapped: nginx must keep it.
            "daemon off;\nmaster_process off;\nuser root root;\nworker_processes 1;\npid " + p + "/nginx.pid;\nerror_log " + p +
            "/nginx-erros.log info;\nevents { worker_connections 64; }\nhttp {\n  access_log " + p +
            "/nginx-acessos.log;\n  client_body_temp_path " + p + "/corpo;\n  proxy_temp_path " + p +
            "/proxy;\n  fastcgi_temp_path " + p + "/fastcgi;\n  uwsgi_temp_path " + p + "/uwsgi;\n  scgi_temp_path " + p +
            "/scgi;\n"
            // The server's local time in the form the check reads.
            "  map $time_iso8601 $dataServidor { \"~^(?<dia>[0-9-]+)T(?<hora>[0-9:]+)\" \"$dia $hora\"; }\n"
            "  server {\n    listen " + endereco + ":5019 ssl;\n    ssl_certificate " + pki + "/" + servidor +
            ".pem;\n    ssl_certificate_key " + pki + "/" + servidor + ".key;\n    ssl_protocols " + protocolos +
            ";\n    ssl_client_certificate " + pki + "/ca.pem;\n    ssl_verify_client on;\n"
            "    location / { default_type application/json; "
            "return 200 '{\"date\":{\"result\":\"0\",\"message\":\"$dataServidor\"}}'; }\n  }\n}\n";
        escreverArquivo(p + "/nginx.conf", conf);
        // /usr/sbin may be absent from an ordinary user's PATH, so the full path is tried first;
        // otherwise execlp searches PATH.
        const char* programa = access("/usr/sbin/nginx", X_OK) == 0 ? "/usr/sbin/nginx" : "nginx";
        nginx = fork();
        if (nginx == 0) {
            // The -e option names the error log for messages written before the configuration has
            // been read, so a bad configuration leaves its reason in the test's folder.
            execlp(programa, programa, "-e", (p + "/nginx-erros.log").c_str(), "-p", p.c_str(), "-c",
                   (p + "/nginx.conf").c_str(), (char*)nullptr);
            // Reached only when the program could not be started. _exit skips the exit handlers
            // and buffered output copied from the test process, which must not run or be written
            // twice.
            _exit(127);
        }
        for (int i = 0; i < 200; i++) {
            // The configuration above listens on a literal 5019, so PORTA_UPDATE has to equal it
            // or this never connects.
            if (conectar(endereco, PORTA_UPDATE)) return true;
            if (waitpid(nginx, nullptr, WNOHANG) == nginx) {
                // waitpid has already collected the child, so the pid may be given to another
                // process; forgetting it keeps parar from signalling that one.
                nginx = -1;
                return false;
            }
            usleep(50000);
        }
        // The pid is kept here, so TearDown still stops an nginx that runs but does not answer.
        return false;
    }

    void parar() {
        if (nginx <= 0) return;
        kill(nginx, SIGTERM);
        // Waits up to 100 times 50 ms, about five seconds, for the exit to be collected. A process
        // that outlasts this meets the SIGKILL and the blocking wait below, so it does not hold
        // the port for the next test.
        for (int i = 0; i < 100 && waitpid(nginx, nullptr, WNOHANG) != nginx; i++) usleep(50000);
        kill(nginx, SIGKILL);
        waitpid(nginx, nullptr, 0);
        nginx = -1;
    }

    void configurar(const std::map<std::string, std::string>& extras = {}) {
        ServicosDeTeste s;
        s.endereco = endereco;
        s.pastaPki = pki;
        s.senha = senha;
        configurarPara(s, extras);
    }

    // The parameter hides the method of the same name, so the call inside runs the check that was
    // passed in and does not recurse.
    StructDeResultadoValidacao* validar(FuncaoDeValidacao validar) {
        std::string url = "https://" + endereco;
        cJSON* objeto = cJSON_CreateObject();
        cJSON_AddStringToObject(objeto, "m", "get_server_date");
        cJSON_AddStringToObject(objeto, "u", idTls);
        StructRequisicao* requisicao = criarStructRequisicao();
        // The request borrows this pointer and the JSON tree. Both must live until the check
        // returns, which is why the tree is deleted after the call and free_s releases the
        // structure alone.
        requisicao->url = (char*)url.c_str();
        requisicao->porta = PORTA_UPDATE;
        requisicao->json = objeto;
        StructDeResultadoValidacao* r = validar(StructDeValidacao{TIPO_REQUISICAO_WEB, requisicao, validar});
        cJSON_Delete(objeto);
        free_s(requisicao);
        return r;
    }
};

}  // namespace

TEST_F(UpdateNginx, Tls13ComCertificadoDeClientePassa) {
    ASSERT_TRUE(iniciar("TLSv1.3")) << lerArquivo(pastaDoTeste() + "/nginx-erros.log");
    configurar();
    StructDeResultadoValidacao* post = validar(validarPostWs);
    EXPECT_EQ(post->codigo, RESULT_VALID);
    // For this check valido carries the HTTP status; for the server date check below it is 1 when
    // the date is accepted.
    EXPECT_EQ(post->valido, 200);
    StructDeResultadoValidacao* data = validar(validarServerDateWs);
    EXPECT_EQ(data->codigo, RESULT_VALIDATION_SUCCESSFUL) << data->texto;
    EXPECT_EQ(data->valido, 1);
    // nginx saw both POSTs; it writes its access line just after answering.
    std::string acessos;
    for (int i = 0; i < 100; i++) {
        acessos = lerArquivo(pastaDoTeste() + "/nginx-acessos.log");
        if (std::count(acessos.begin(), acessos.end(), '\n') >= 2) break;
        usleep(50000);
    }
    EXPECT_EQ(std::count(acessos.begin(), acessos.end(), '\n'), 2);
    EXPECT_NE(acessos.find("\"POST / HTTP/1.1\" 200"), std::string::npos) << acessos;
}

TEST_F(UpdateNginx, SemCertificadoDeClienteONginxResponde400) {
    ASSERT_TRUE(iniciar("TLSv1.3"));
    // With both settings empty the client offers no certificate. nginx still completes the
    // handshake and refuses afterwards over HTTP, so there is a 400 to report and not a bare
    // connection error.
    configurar({{"certificadoClienteUpdate", ""}, {"chaveClienteUpdate", ""}});
    StructDeResultadoValidacao* post = validar(validarPostWs);
    // Its answer is an HTML page, not JSON.
    EXPECT_EQ(post->codigo, RESULT_REQUEST_FAILED);
    EXPECT_EQ(post->valido, 400);
    EXPECT_NE(lerArquivo(pastaDoTeste() + "/nginx-erros.log").find("client sent no required SSL certificate"),
              std::string::npos);
    // The likely cause is the missing certificate, not the status.
    EXPECT_STREQ(post->causa, CAUSA_CERTIFICADO_DO_CLIENTE);
    EXPECT_NE(std::string(post->textoCausa).find("nenhum certificado de cliente"), std::string::npos) << post->textoCausa;
    EXPECT_NE(std::string(post->textoCausa).find("status HTTP 400"), std::string::npos) << post->textoCausa;
}

TEST_F(UpdateNginx, CertificadoDeOutraCaComoUmProxyQueIntercepta) {
    // nginx presents a certificate from an authority the settings do not name, as a
    // TLS-inspecting proxy would: the cause names what was received.
    ASSERT_TRUE(iniciar("TLSv1.3", "servidor-outra-ca")) << lerArquivo(pastaDoTeste() + "/nginx-erros.log");
    configurar();
    StructDeResultadoValidacao* post = validar(validarPostWs);
    EXPECT_EQ(post->codigo, RESULT_REQUEST_FAILED);
    EXPECT_STREQ(post->causa, CAUSA_CERTIFICADO_DO_SERVIDOR);
    std::string texto = post->textoCausa;
    EXPECT_NE(texto.find("sujeito \"/"), std::string::npos) << texto;
    EXPECT_NE(texto.find("CN=" + endereco), std::string::npos) << texto;
    EXPECT_NE(texto.find("proxy ou antivírus"), std::string::npos) << texto;
    // An empty access log shows that the client gave up during the handshake: no request, and so
    // no id, was sent to the unknown server.
    EXPECT_EQ(lerArquivo(pastaDoTeste() + "/nginx-acessos.log"), "");
}

TEST_F(UpdateNginx, NginxSoComTls12ERecusado) {
    ASSERT_TRUE(iniciar("TLSv1.2"));
    configurar();
    StructDeResultadoValidacao* post = validar(validarPostWs);
    EXPECT_EQ(post->codigo, RESULT_REQUEST_FAILED);
    // No handshake means no HTTP answer, so the status stays 0.
    EXPECT_EQ(post->valido, 0);
    // The expected record includes the function's name and a line number, so a change to either in
    // the log text breaks this count.
    EXPECT_EQ(contarNoLogDados("[ERROR] httpRequestUpdate() - Linha 435 # Requisicao falhou : SSL connect error\n"), 1);
    EXPECT_EQ(lerArquivo(pastaDoTeste() + "/nginx-acessos.log"), "");
    EXPECT_STREQ(post->causa, CAUSA_TLS_RECUSADO);
    EXPECT_NE(std::string(post->textoCausa).find("TLS 1.3"), std::string::npos) << post->textoCausa;
}
