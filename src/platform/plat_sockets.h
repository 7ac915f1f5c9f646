// UDP over IPv4 and name resolution. Start and stop wrap the socket library
// (Winsock 2.2 on Windows, nothing on POSIX).
#pragma once

#include <cstddef>
#include <cstdint>

typedef intptr_t PlatSocket;
constexpr PlatSocket PLAT_SOCKET_INVALIDO = -1;

int platSocketsIniciar();  // 0 on success
void platSocketsEncerrar();
// A new UDP socket over IPv4, or PLAT_SOCKET_INVALIDO (platErroSocket tells why).
PlatSocket platSocketUdp();
void platFecharSocket(PlatSocket s);
// The socket library's last error code (WSAGetLastError, errno).
int platErroSocket();
// The system's text for a socket error code, on one line (empty when it has none).
void platTextoDoErroSocket(int codigo, char* texto, size_t capacidade);
// Whether a socket error code says the peer reset the connection (ECONNRESET,
// WSAECONNRESET): what the HTTP library reports as the system's error.
bool platErroEhReset(long erro);
// The first IPv4 address of the host as dotted text (a NULL host fails as a name
// that does not resolve). 0 on success; otherwise the resolver's code, with the
// system's message text for it in mensagem (one line, no line end).
int platResolverIpv4(const char* host, char* ip, size_t capacidadeIp, char* mensagem, size_t capacidadeMensagem);
// Sends one datagram to ip:porta (ip in dotted form) through platChamadas, so that a
// test can make it fail; the number of bytes sent, or -1 (platErroSocket tells why).
long platEnviarPara(PlatSocket s, const char* ip, int porta, const void* dados, size_t tamanho);
// The system's own send, which platChamadas holds unless a test swaps it.
long platEnviarParaSistema(PlatSocket s, const char* ip, int porta, const void* dados, size_t tamanho);
