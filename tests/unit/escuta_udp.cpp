/*
 * Gives a syslog test a bound UDP socket and hands over what arrives, one datagram per call. The
 * address chosen at opening is kept in the struct for the test to send to. The struct is filled
 * only when the bind succeeds, and the caller closes it.
 */
#include "platform/plataforma.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <random>

#include "escuta_udp.h"

bool abrirEscutaUdp(EscutaUdp* escuta, int porta) {
    std::random_device semente;
    std::mt19937 aleatorio(semente());
    // Another suite may hold the address just picked: try others.
    for (int tentativa = 0; tentativa < 50; tentativa++) {
        unsigned b = aleatorio() % 256, c = aleatorio() % 256, d = 1 + aleatorio() % 254;
        if (b == 0 && (c == 0 || c == 1)) continue;  // 127.0.0.x and 127.0.1.x belong to the machine
        std::string endereco = "127." + std::to_string(b) + "." + std::to_string(c) + "." + std::to_string(d);
        int s = ::socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
        // Another address would not help here, unlike a failed bind, which moves on to the next
        // try.
        if (s < 0) return false;
        struct sockaddr_in local;
        memset(&local, 0, sizeof local);
        local.sin_family = AF_INET;
        local.sin_port = htons((uint16_t)porta);
        inet_pton(AF_INET, endereco.c_str(), &local.sin_addr);
        if (bind(s, (struct sockaddr*)&local, sizeof local) == 0) {
            escuta->socket = s;
            escuta->endereco = endereco;
            return true;
        }
        close(s);
    }
    return false;
}

void fecharEscutaUdp(EscutaUdp* escuta) {
    if (escuta->socket >= 0) close(escuta->socket);
    // With -1 a second close does nothing.
    escuta->socket = -1;
}

bool receberDatagrama(EscutaUdp* escuta, int limiteMs, std::string* datagrama) {
    struct pollfd espera = {escuta->socket, POLLIN, 0};
    if (poll(&espera, 1, limiteMs) != 1) return false;
    // Larger than any UDP payload over IPv4 (65507 bytes), so none is cut. The buffer is shared by
    // all calls, so one thread at a time may receive.
    static char bytes[70000];
    ssize_t n = recv(escuta->socket, bytes, sizeof bytes, 0);
    if (n < 0) return false;
    datagrama->assign(bytes, (size_t)n);
    return true;
}
