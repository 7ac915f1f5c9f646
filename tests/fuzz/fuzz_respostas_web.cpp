// The arrival and date answers: the syslog arrival check and the update service's date
// check, each against a small HTTP server on loopback that answers every request with
// the input as its body. The first byte picks the check; the rest is the body.
#include "platform/plataforma.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cjson/cJSON.h>
#include <string>
#include <thread>

#include "apoio_fuzz.h"
#include "resultados/resultados.h"
#include "relato/chegada_syslog.h"
#include "log/memoria.h"
#include "settings/configuracoes.h"
#include "web/verificacoes_web.h"

static int escuta = -1;
static int porta = 0;
// The body of the next answer; set before each request, read by the server thread
// while the request is in flight (the request waits for the answer).
static std::string corpo;

static bool lerPedido(int conexao) {
    std::string pedido;
    char bloco[4096];
    size_t fimCabecalho = std::string::npos;
    while (fimCabecalho == std::string::npos) {
        ssize_t n = recv(conexao, bloco, sizeof bloco, 0);
        if (n <= 0) return false;
        pedido.append(bloco, (size_t)n);
        fimCabecalho = pedido.find("\r\n\r\n");
    }
    // A POST's form field follows the headers.
    size_t comprimento = 0;
    size_t campo = pedido.find("Content-Length:");
    if (campo != std::string::npos && campo < fimCabecalho) comprimento = strtoul(pedido.c_str() + campo + 15, nullptr, 10);
    while (pedido.size() < fimCabecalho + 4 + comprimento) {
        ssize_t n = recv(conexao, bloco, sizeof bloco, 0);
        if (n <= 0) return false;
        pedido.append(bloco, (size_t)n);
    }
    return true;
}

static void servir() {
    for (;;) {
        int conexao = accept(escuta, nullptr, nullptr);
        if (conexao < 0) continue;
        if (lerPedido(conexao)) {
            std::string resposta = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nConnection: close\r\n"
                                   "Content-Length: " + std::to_string(corpo.size()) + "\r\n\r\n" + corpo;
            size_t enviados = 0;
            while (enviados < resposta.size()) {
                ssize_t n = send(conexao, resposta.data() + enviados, resposta.size() - enviados, MSG_NOSIGNAL);
                if (n <= 0) break;
                enviados += (size_t)n;
            }
        }
        close(conexao);
    }
}

static void iniciarServidor() {
    escuta = socket(AF_INET, SOCK_STREAM, 0);
    if (escuta < 0) abort();
    int sim = 1;
    setsockopt(escuta, SOL_SOCKET, SO_REUSEADDR, &sim, sizeof sim);
    sockaddr_in endereco{};
    endereco.sin_family = AF_INET;
    endereco.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t tamanho = sizeof endereco;
    if (bind(escuta, (sockaddr*)&endereco, sizeof endereco) != 0 || listen(escuta, 16) != 0 ||
        getsockname(escuta, (sockaddr*)&endereco, &tamanho) != 0)
        abort();
    porta = ntohs(endereco.sin_port);
    std::thread(servir).detach();
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    prepararFuzz();
    // The collector's host names the evidence of a late arrival; short time limits.
    static const char configuracoes[] =
        "{\"hostColetorSyslog\": \"127.0.0.9\", \"tempoLimiteConexaoSegundos\": \"5\","
        " \"tempoLimiteTransferenciaSegundos\": \"10\"}";
    std::string caminho = escreverNaPasta("vexdiagnose.json", (const uint8_t*)configuracoes, sizeof configuracoes - 1);
    setenv("VEXDIAGNOSE_CONFIG", caminho.c_str(), 1);
    iniciarConfiguracoes(pastaFuzz().c_str(), nullptr);
    iniciarServidor();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* dados, size_t tamanho) {
    if (tamanho < 1) return 0;
    corpo.assign((const char*)dados + 1, tamanho - 1);
    char url[64];
    snprintf(url, sizeof url, "http://127.0.0.1:%d/", porta);
    StructRequisicao requisicao = {url, 0, nullptr};
    StructDeResultadoValidacao* resultado;
    if (dados[0] & 1) {
        StructDeValidacao descritor = {TIPO_REQUISICAO_WEB, &requisicao, validarChegadaSyslog};
        resultado = validarChegadaSyslog(descritor);
    } else {
        // The date request as the check sends it.
        requisicao.json = cJSON_CreateObject();
        cJSON_AddStringToObject(requisicao.json, "m", "get_server_date");
        cJSON_AddStringToObject(requisicao.json, "u", "123456");
        StructDeValidacao descritor = {TIPO_REQUISICAO_WEB, &requisicao, validarServerDateWs};
        resultado = validarServerDateWs(descritor);
        cJSON_Delete(requisicao.json);
    }
    if (!resultado) violacao("no outcome");
    if (resultado->valido == 0 && !resultado->causa && !resultado->texto) violacao("a failure without a word");
    limparArraysGlobais();
    return 0;
}
