/*
 * Checks the IPv4 resolver and the UDP send against real loopback traffic. The resolver test runs
 * a table of hosts and compares return code, address and message together. The send test opens a
 * listener first, sends one datagram to it, then tries bad addresses on the same socket and
 * confirms that nothing more arrives.
 */
#include "platform/plataforma.h"
#include "platform/plat_sockets.h"

#include <gtest/gtest.h>
#include <netdb.h>

#include <string>

#include "apoio.h"
#include "escuta_udp.h"

TEST(ResolverIpv4, NomesEEnderecos) {
    // A DNS label holds at most 63 bytes, so 64 make the name invalid.
    const std::string semNome = std::string(64, 'r') + ".invalid";  // fails before any query is sent
    const struct {
        const char* host;
        const char* ip;  // NULL: must fail with the resolver's own message
    } casos[] = {
        {"127.4.5.6", "127.4.5.6"},
        {"localhost", "127.0.0.1"},
        {semNome.c_str(), nullptr},
        {"", nullptr},
        {nullptr, nullptr},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.host ? caso.host : "(null)");
        // Both buffers start with text, so a call that leaves one untouched fails the empty-string
        // checks.
        char ip[64] = "lixo", mensagem[256] = "lixo";
        int codigo = platResolverIpv4(caso.host, ip, sizeof ip, mensagem, sizeof mensagem);
        if (caso.ip) {
            EXPECT_EQ(codigo, 0);
            EXPECT_STREQ(ip, caso.ip);
            EXPECT_STREQ(mensagem, "");
        } else {
            EXPECT_NE(codigo, 0);
            EXPECT_STREQ(ip, "");
            EXPECT_STREQ(mensagem, gai_strerror(codigo));
        }
    }
    // An address that does not fit its buffer is a failure, never a cut address.
    char curto[8], mensagem[256];
    // The address needs 13 bytes with its NUL, and the buffer has 8.
    EXPECT_NE(platResolverIpv4("127.44.55.66", curto, sizeof curto, mensagem, sizeof mensagem), 0);
    EXPECT_STREQ(curto, "");
    EXPECT_STRNE(mensagem, "");
}

TEST(EnviarPara, DatagramaChegaInteiroEEnderecoInvalidoFalha) {
    EscutaUdp escuta;
    ASSERT_TRUE(abrirEscutaUdp(&escuta, 3501));
    ASSERT_EQ(platSocketsIniciar(), 0);
    PlatSocket s = platSocketUdp();
    ASSERT_NE(s, PLAT_SOCKET_INVALIDO);
    const char dados[] = "um\0dois \"tres\"";  // bytes, not a text: the NUL travels too
    // The literal's closing NUL is left out: 14 bytes travel, not 15.
    EXPECT_EQ(platEnviarPara(s, escuta.endereco.c_str(), 3501, dados, sizeof dados - 1), (long)(sizeof dados - 1));
    std::string chegou;
    ASSERT_TRUE(receberDatagrama(&escuta, 5000, &chegou));
    EXPECT_EQ(chegou, std::string(dados, sizeof dados - 1));

    for (const char* ip : {"nao-e-ip", "127.1", "", "300.1.2.3"}) {
        SCOPED_TRACE(ip);
        EXPECT_EQ(platEnviarPara(s, ip, 3501, dados, 2), -1);
        EXPECT_EQ(platErroSocket(), EINVAL);
    }
    EXPECT_EQ(platEnviarPara(s, nullptr, 3501, dados, 2), -1);
    EXPECT_FALSE(receberDatagrama(&escuta, 200, &chegou));
    platFecharSocket(s);
    platSocketsEncerrar();
    fecharEscutaUdp(&escuta);
}
