#include "platform/plataforma.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdarg>
#include <string>
#include <thread>

#include "apoio_fuzz.h"
#include "log/log.h"
#include "log/memoria.h"

static std::string pasta;

static void removerPasta() {
    if (pasta.empty()) return;
    std::string comando = "rm -rf '" + pasta + "'";
    if (system(comando.c_str()) != 0) fprintf(stderr, "fuzz: scratch folder %s left behind\n", pasta.c_str());
}

void prepararFuzz() {
    static bool pronto = false;
    if (pronto) return;
    pronto = true;
    // The data log's lines dropped, the main and diag loggers print only: standard
    // output goes nowhere, so that libFuzzer's own lines on standard error stay readable.
    desviarLogsDeArquivo(nullptr);
    if (!freopen("/dev/null", "w", stdout)) abort();
    // A reader that falls back on standard input ("-") finds it empty.
    if (!freopen("/dev/null", "r", stdin)) abort();
    // The PDVs' zone, with its years of daylight saving, the same on every machine.
    setenv("TZ", "America/Sao_Paulo", 1);
    tzset();
    struct stat st;
    const char* raiz = stat("/dev/shm", &st) == 0 && S_ISDIR(st.st_mode) ? "/dev/shm" : "/tmp";
    char modelo[256];
    snprintf(modelo, sizeof modelo, "%s/vexfuzz-XXXXXX", raiz);
    if (!mkdtemp(modelo)) abort();
    pasta = modelo;
    atexit(removerPasta);
}

const std::string& pastaFuzz() {
    prepararFuzz();
    return pasta;
}

std::string escreverNaPasta(const char* nome, const uint8_t* dados, size_t tamanho) {
    std::string caminho = pastaFuzz() + "/" + nome;
    FILE* f = fopen(caminho.c_str(), "wb");
    if (!f) abort();
    if (tamanho && fwrite(dados, 1, tamanho, f) != tamanho) abort();
    if (fclose(f) != 0) abort();
    return caminho;
}

char* textoDaEntrada(const uint8_t* dados, size_t tamanho) {
    char* texto = (char*)platMalloc(tamanho + 1);
    if (!texto) abort();
    if (tamanho) memcpy(texto, dados, tamanho);
    texto[tamanho] = '\0';
    return texto;
}

void violacao(const char* formato, ...) {
    va_list args;
    va_start(args, formato);
    fputs("fuzz: ", stderr);
    vfprintf(stderr, formato, args);
    fputs("\n", stderr);
    va_end(args);
    abort();
}

// ---------------------------------------------------------------- the answering server

static int escuta = -1;
static std::string tipoDasRespostas;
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
            std::string resposta = "HTTP/1.1 200 OK\r\nContent-Type: " + tipoDasRespostas + "\r\nConnection: close\r\n"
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

int iniciarServidorDeRespostas(const char* tipo) {
    tipoDasRespostas = tipo;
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
    std::thread(servir).detach();
    return ntohs(endereco.sin_port);
}

void definirCorpoDaResposta(const uint8_t* dados, size_t tamanho) { corpo.assign((const char*)dados, tamanho); }
