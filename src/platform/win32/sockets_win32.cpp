#include "platform/plataforma.h"
#include "platform/plat_sockets.h"

#include "platform/win32/texto_win32.h"

#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>

int platSocketsIniciar() {
    WSADATA dados;
    return WSAStartup(MAKEWORD(2, 2), &dados) == 0 ? 0 : -1;
}

void platSocketsEncerrar() { WSACleanup(); }

PlatSocket platSocketUdp() {
    SOCKET s = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    return s == INVALID_SOCKET ? PLAT_SOCKET_INVALIDO : (PlatSocket)s;
}

void platFecharSocket(PlatSocket s) {
    if (s != PLAT_SOCKET_INVALIDO) closesocket((SOCKET)s);
}

bool platErroEhReset(long erro) { return erro == WSAECONNRESET; }

int platErroSocket() { return WSAGetLastError(); }

// The system's text for an error code in the user's language, on one line, in UTF-8
// like the rest of the logs; empty when the system has none.
static void mensagemDoSistema(int codigo, char* mensagem, size_t capacidade) {
    if (!mensagem || capacidade == 0) return;
    mensagem[0] = '\0';
    wchar_t largo[512];
    DWORD n = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, (DWORD)codigo,
                             MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), largo, 512, nullptr);
    if (n == 0) return;
    while (n > 0 && (largo[n - 1] == L'\r' || largo[n - 1] == L'\n' || largo[n - 1] == L' ')) n--;
    for (DWORD i = 0; i < n; i++)
        if (largo[i] == L'\r' || largo[i] == L'\n') largo[i] = L' ';
    largo[n] = 0;
    // A text that does not fit is cut at a whole character.
    while (WideCharToMultiByte(CP_UTF8, 0, largo, -1, mensagem, (int)capacidade, nullptr, nullptr) <= 0 && n > 0)
        largo[--n] = 0;
    if (n == 0) mensagem[0] = '\0';
}

void platTextoDoErroSocket(int codigo, char* texto, size_t capacidade) {
    mensagemDoSistema(codigo, texto, capacidade);
}

int platResolverIpv4(const char* host, char* ip, size_t capacidadeIp, char* mensagem, size_t capacidadeMensagem) {
    if (ip && capacidadeIp) ip[0] = '\0';
    if (mensagem && capacidadeMensagem) mensagem[0] = '\0';
    ADDRINFOW dicas;
    memset(&dicas, 0, sizeof dicas);
    dicas.ai_family = AF_INET;
    dicas.ai_socktype = SOCK_DGRAM;
    dicas.ai_protocol = IPPROTO_UDP;
    ADDRINFOW* resposta = nullptr;
    // No host fails as a name that does not resolve. The name goes as UTF-16, as every
    // text to the system: a name outside ASCII is the system's to encode.
    int codigo = host ? GetAddrInfoW(largoDeUtf8(host).c_str(), nullptr, &dicas, &resposta) : WSAHOST_NOT_FOUND;
    if (codigo != 0) {
        mensagemDoSistema(codigo, mensagem, capacidadeMensagem);
        if (resposta) FreeAddrInfoW(resposta);
        return codigo;
    }
    int resultado = WSAHOST_NOT_FOUND;
    for (ADDRINFOW* a = resposta; a; a = a->ai_next) {
        if (a->ai_family != AF_INET) continue;
        struct sockaddr_in* endereco = (struct sockaddr_in*)a->ai_addr;
        resultado = inet_ntop(AF_INET, &endereco->sin_addr, ip, capacidadeIp) ? 0 : WSAGetLastError();
        break;
    }
    FreeAddrInfoW(resposta);
    if (resultado != 0) mensagemDoSistema(resultado, mensagem, capacidadeMensagem);
    return resultado;
}

long platEnviarParaSistema(PlatSocket s, const char* ip, int porta, const void* dados, size_t tamanho) {
    struct sockaddr_in destino;
    memset(&destino, 0, sizeof destino);
    destino.sin_family = AF_INET;
    destino.sin_port = htons((u_short)porta);
    if (!ip || inet_pton(AF_INET, ip, &destino.sin_addr) != 1) {
        WSASetLastError(WSAEINVAL);
        return -1;
    }
    int enviados = sendto((SOCKET)s, (const char*)dados, (int)tamanho, 0, (const struct sockaddr*)&destino,
                          sizeof destino);
    return enviados == SOCKET_ERROR ? -1 : (long)enviados;
}
