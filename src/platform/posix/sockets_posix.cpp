/*
 * IPv4 UDP on BSD sockets, with errno as the error number. A host name goes through
 * platResolverIpv4 to become dotted text, the form platEnviarParaSistema takes as its destination.
 * Nothing is kept between calls, so each send parses its address again.
 */
#include "platform/plataforma.h"
#include "platform/plat_sockets.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

// BSD sockets need no start or stop.
int platSocketsIniciar() { return 0; }
void platSocketsEncerrar() {}

PlatSocket platSocketUdp() {
    int s = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    return s < 0 ? PLAT_SOCKET_INVALIDO : (PlatSocket)s;
}

void platFecharSocket(PlatSocket s) {
    if (s != PLAT_SOCKET_INVALIDO) close((int)s);
}

bool platErroEhReset(long erro) { return erro == ECONNRESET; }

// Ask straight after the failed call: a later library call may overwrite errno.
int platErroSocket() { return errno; }

void platTextoDoErroSocket(int codigo, char* texto, size_t capacidade) {
    if (capacidade) snprintf(texto, capacidade, "%s", strerror(codigo));
}

static void escreverMensagem(char* mensagem, size_t capacidade, const char* texto) {
    if (capacidade) snprintf(mensagem, capacidade, "%s", texto);
}

int platResolverIpv4(const char* host, char* ip, size_t capacidadeIp, char* mensagem, size_t capacidadeMensagem) {
    if (capacidadeIp) ip[0] = '\0';
    escreverMensagem(mensagem, capacidadeMensagem, "");
    struct addrinfo dicas;
    memset(&dicas, 0, sizeof dicas);
    dicas.ai_family = AF_INET;
    dicas.ai_socktype = SOCK_DGRAM;
    dicas.ai_protocol = IPPROTO_UDP;
    struct addrinfo* resposta = nullptr;
    int codigo = getaddrinfo(host, nullptr, &dicas, &resposta);
    if (codigo != 0) {
        // EAI_SYSTEM means that the reason is in errno; gai_strerror has the texts of the other
        // codes.
        escreverMensagem(mensagem, capacidadeMensagem, codigo == EAI_SYSTEM ? strerror(errno) : gai_strerror(codigo));
        return codigo;
    }
    const struct addrinfo* item = resposta;
    while (item && item->ai_family != AF_INET) item = item->ai_next;
    if (!item) codigo = EAI_NONAME;
    else if (!inet_ntop(AF_INET, &((const struct sockaddr_in*)item->ai_addr)->sin_addr, ip, (socklen_t)capacidadeIp))
        codigo = EAI_SYSTEM;
    if (codigo != 0) {
        escreverMensagem(mensagem, capacidadeMensagem, codigo == EAI_SYSTEM ? strerror(errno) : gai_strerror(codigo));
        if (capacidadeIp) ip[0] = '\0';
    }
    freeaddrinfo(resposta);
    return codigo;
}

long platEnviarParaSistema(PlatSocket s, const char* ip, int porta, const void* dados, size_t tamanho) {
    struct sockaddr_in destino;
    memset(&destino, 0, sizeof destino);
    destino.sin_family = AF_INET;
    destino.sin_port = htons((uint16_t)porta);
    // inet_pton takes dotted text only and looks nothing up: "localhost" ends here with EINVAL,
    // set by hand because inet_pton leaves errno alone for malformed text.
    if (!ip || inet_pton(AF_INET, ip, &destino.sin_addr) != 1) {
        errno = EINVAL;
        return -1;
    }
    ssize_t n = sendto((int)s, dados, tamanho, 0, (const struct sockaddr*)&destino, sizeof destino);
    return n < 0 ? -1 : (long)n;
}
