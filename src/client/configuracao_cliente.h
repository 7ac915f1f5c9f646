// The client's configuration: "crypto.txt" descrambled with the TLS id, and the
// servers and output file read from it. Both are kept for the whole run.
#pragma once

#include <cstdint>

constexpr int MAX_CONNECT = 20;

struct ConnectConfig {
    char* outPutFile;            // the "output" line's value, NULL when there is none
    char* connect[MAX_CONNECT];  // the "connect" lines' values, in the text's order
    int32_t count;
};

// The decoded configuration text, set by getCryptoDesencriptada and validarCrypto.
extern char* textoDecodificado;
// The record getConnectConfig built.
extern ConnectConfig* conConfig;
// Release what each cache holds, so that the next use reads "crypto.txt" again.
void esquecerTextoDecodificado();
void esquecerConConfig();

// The content of "crypto.txt" without its last byte, owned by the caller, or NULL.
char* getCrypto();
// textoDecodificado, decoding "crypto.txt" on first use; the caller does not release it.
char* getCryptoDesencriptada();
// conConfig, built on first use; the caller does not release it.
ConnectConfig* getConnectConfig();
// Fills a zero-filled record from a decoded text (the text is left as it was).
void parseConnectConfig(char* texto, ConnectConfig* config);
// 1 when a decoded text holds "debug", "failover" or "TIMEOUTconnect".
int configuracaoPlausivel(const char* texto);
