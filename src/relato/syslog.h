// The syslog reporter of silent mode: one UDP datagram per check result, sent to the
// maker's collector.
#pragma once

struct TestResultInfo;

// Takes the result over (it is released here on every path); 1 when its datagram was
// handed to the network, 0 otherwise.
int syslog(TestResultInfo* resultado);
// The collector's first IPv4 address as a new dotted text, or NULL.
char* getIPFromDomain();

// What the last send saw on its way out, for the arrival check's likely cause: the
// resolver's code and text when the collector's name did not resolve, the address it
// resolved to, the system's error when the socket or the send was refused.
struct EnvioSyslog {
    char host[256];
    int erroResolucao;  // 0: resolved, or not tried
    char mensagemResolucao[256];
    char endereco[64];  // empty: not resolved
    int erroEnvio;      // 0: none
    char mensagemEnvio[256];
    int enviado;        // 1: handed to the network
};
// The last send of this process, or NULL when none was tried.
const EnvioSyslog* ultimoEnvioSyslog();
