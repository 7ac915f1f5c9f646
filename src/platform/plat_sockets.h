// UDP over IPv4 and name resolution. Start and stop wrap the socket library
// (Winsock 2.2 on Windows, nothing on POSIX).
#pragma once

#include <cstddef>
#include <cstdint>

typedef intptr_t PlatSocket;
constexpr PlatSocket PLAT_SOCKET_INVALIDO = -1;

int platSocketsIniciar();  // 0 on success
void platSocketsEncerrar();
PlatSocket platSocketUdp();
void platFecharSocket(PlatSocket s);
// The socket library's last error code (WSAGetLastError, errno).
int platErroSocket();
// The first IPv4 address of the host as dotted text. 0 on success; otherwise the
// resolver's code, with the system's message text for it in mensagem.
int platResolverIpv4(const char* host, char* ip, size_t capacidadeIp, char* mensagem, size_t capacidadeMensagem);
// Sends one datagram to ip:porta; the number of bytes sent, or -1.
long platEnviarPara(PlatSocket s, const char* ip, int porta, const void* dados, size_t tamanho);
// 1 when the system has a message text for the socket error code.
int platTemMensagemDeErro(int codigo);
