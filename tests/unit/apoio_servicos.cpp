#include "platform/plataforma.h"

#include <cjson/cJSON.h>
#include <fcntl.h>
#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "apoio.h"
#include "apoio_servicos.h"
#include "log/memoria.h"
#include "probes/registro.h"
#include "settings/configuracoes.h"

#include <random>

std::string pastaFerramentas() { return std::string(VEX_PASTA_FONTES) + "/tests/tools"; }
std::string caminhoPagina() { return std::string(VEX_PASTA_FONTES) + "/data/pagina_integridade.html"; }

// One line of the stand-in's output, waiting at most the limit.
static bool lerLinha(int fd, std::string& linha, int limiteMs) {
    linha.clear();
    for (;;) {
        // The limit counts anew for each byte. If the child ends, its closed output makes read
        // return 0, so the failure shows without waiting the limit out.
        struct pollfd p = {fd, POLLIN, 0};
        if (poll(&p, 1, limiteMs) <= 0) return false;
        char c;
        // Reading a single byte at a time leaves whatever follows the line feed in the pipe for
        // the next call.
        if (read(fd, &c, 1) != 1) return false;
        if (c == '\n') return true;
        linha.push_back(c);
    }
}

bool iniciarServicos(ServicosDeTeste& s, const std::string& roteiro) {
    s.pastaPki = pastaDoTeste() + "/pki";
    s.registro = pastaDoTeste() + "/servicos.jsonl";
    int paraFilho[2], doFilho[2];
    if (pipe(paraFilho) != 0 || pipe(doFilho) != 0) return false;
    std::string programa = pastaFerramentas() + "/servicos.py";
    pid_t pid = fork();
    if (pid == 0) {
        dup2(paraFilho[0], 0);
        dup2(doFilho[1], 1);
        // The child must not keep the writing end of its own input, or it would never see that
        // input close.
        close(paraFilho[1]);
        close(doFilho[0]);
        execlp("python3", "python3", programa.c_str(), "--pki", s.pastaPki.c_str(), "--registro",
               s.registro.c_str(), "--roteiro", roteiro.c_str(), "--vida", "300", (char*)nullptr);
        // Reached only if python3 could not be run; _exit leaves without running the test
        // process's exit handlers in the copy.
        _exit(127);
    }
    close(paraFilho[0]);
    close(doFilho[1]);
    // Stored before the wait, so that pararServicos can still end a child that never got ready.
    s.pid = pid;
    s.entrada = paraFilho[1];
    s.saida = doFilho[0];
    std::string linha;
    if (pid < 0 || !lerLinha(s.saida, linha, 30000) || linha.rfind("pronto ", 0) != 0) return false;
    s.endereco = linha.substr(7);
    s.senha = lerArquivo(s.pastaPki + "/senha.txt");
    return !s.senha.empty();
}

bool mudarRoteiro(ServicosDeTeste& s, const std::string& roteiro) {
    std::string linha = roteiro + "\n";
    if (write(s.entrada, linha.data(), linha.size()) != (ssize_t)linha.size()) return false;
    return lerLinha(s.saida, linha, 10000) && linha == "ok";
}

void pararServicos(ServicosDeTeste& s) {
    // The pid is set to -1 once the child is reaped, so a second call does nothing.
    if (s.pid <= 0) return;
    close(s.entrada);
    // It stops when its input closes; a stand-in that does not is ended.
    for (int i = 0; i < 100; i++) {
        // 100 tries with 50 ms between them give it about five seconds before SIGKILL.
        if (waitpid(s.pid, nullptr, WNOHANG) == s.pid) {
            s.pid = -1;
            break;
        }
        usleep(50000);
    }
    if (s.pid > 0) {
        kill(s.pid, SIGKILL);
        waitpid(s.pid, nullptr, 0);
        s.pid = -1;
    }
    close(s.saida);
}

void configurarPara(const ServicosDeTeste& s, const std::map<std::string, std::string>& extras) {
    std::map<std::string, std::string> chaves = {
        {"hostPortal", s.endereco},
        {"hostUpdate", s.endereco},
        {"hostColetorSyslog", s.endereco},
        {"caWebServices", s.pastaPki + "/ca-programa.pem"},
        {"certificadoClienteUpdate", s.pastaPki + "/cliente-programa.pem"},
        {"chaveClienteUpdate", s.pastaPki + "/cliente-chave-programa.pem"},
        {"senhaChaveClienteUpdate", s.senha},
        {"certificadoCaUpdate", s.pastaPki + "/ca-programa.pem"},
        {"paginaIntegridadeEsperada", caminhoPagina()},
    };
    for (const auto& extra : extras) {
        if (extra.second.empty()) chaves.erase(extra.first);
        else chaves[extra.first] = extra.second;
    }
    cJSON* objeto = cJSON_CreateObject();
    for (const auto& chave : chaves) cJSON_AddStringToObject(objeto, chave.first.c_str(), chave.second.c_str());
    char* texto = cJSON_Print(objeto);
    std::string caminho = pastaDoTeste() + "/vexdiagnose.json";
    escreverArquivo(caminho, texto);
    cJSON_free(texto);
    cJSON_Delete(objeto);
    setenv("VEXDIAGNOSE_CONFIG", caminho.c_str(), 1);
    // Requests to the stand-in never go through a proxy of the machine.
    for (const char* nome : {"http_proxy", "https_proxy", "HTTPS_PROXY", "ALL_PROXY", "all_proxy"}) unsetenv(nome);
    // Settings already read would otherwise stay in use despite the new file.
    descartarConfiguracoes();
}

std::vector<std::string> pedidosDe(const ServicosDeTeste& s, const std::string& servico) {
    std::vector<std::string> saida;
    for (const std::string& linha : linhasDe(s.registro))
        if (servico.empty() || membroDe(linha, "servico") == servico) saida.push_back(linha);
    return saida;
}

std::string membroDe(const std::string& linha, const std::string& membro) {
    // A line that is not JSON gives a null object, which the cJSON calls below accept, so the
    // result is the empty text. Numbers lose their fraction: 200 comes back as "200".
    cJSON* objeto = cJSON_Parse(linha.c_str());
    const cJSON* item = cJSON_GetObjectItemCaseSensitive(objeto, membro.c_str());
    std::string valor = cJSON_IsString(item) ? item->valuestring : "";
    if (cJSON_IsNumber(item)) valor = std::to_string((long long)item->valuedouble);
    cJSON_Delete(objeto);
    return valor;
}

int noLogMain(const std::string& mensagem) {
    int n = 0;
    for (const std::string& linha : linhasDe("logs/vexdiagnose.log")) {
        // The first separator ends the line's prefix, so a message that itself contains " # " is
        // still compared whole.
        size_t marca = linha.find(" # ");
        if (marca != std::string::npos && linha.substr(marca + 3) == mensagem) n++;
    }
    return n;
}

std::string enderecoLivre(int porta) {
    std::mt19937 sorteio(std::random_device{}());
    for (int i = 0; i < 100; i++) {
        // The second number runs from 2 to 254, which keeps clear of 127.0.x.x and 127.1.x.x.
        std::string e = "127." + std::to_string(2 + sorteio() % 253) + "." + std::to_string(sorteio() % 256) + "." +
                        std::to_string(2 + sorteio() % 253);
        int s = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a = {};
        a.sin_family = AF_INET;
        a.sin_port = htons((uint16_t)porta);
        inet_pton(AF_INET, e.c_str(), &a.sin_addr);
        bool livre = bind(s, (sockaddr*)&a, sizeof a) == 0;
        // The trial socket is closed again, so the address is not held for the caller.
        close(s);
        if (livre) return e;
    }
    return "";
}

void ComServicos::SetUp() {
    ASSERT_TRUE(iniciarServicos(servicos));
    configurarPara(servicos);
    // An id the test has already put in place is kept.
    if (!idTls) idTls = mallocString("123456");
}

void ComServicos::TearDown() { pararServicos(servicos); }
