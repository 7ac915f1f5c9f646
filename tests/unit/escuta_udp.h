// A real UDP listener for the syslog tests, on a loopback address of its own picked at
// random in 127.0.0.0/8, so that suites running at the same time never share one.
#pragma once

#include <string>

struct EscutaUdp {
    int socket = -1;
    std::string endereco;  // dotted
};

// Binds a UDP socket to a random loopback address at the port; false when none could be had.
bool abrirEscutaUdp(EscutaUdp* escuta, int porta);
void fecharEscutaUdp(EscutaUdp* escuta);
// The next datagram's bytes; false when none arrives within the time limit.
bool receberDatagrama(EscutaUdp* escuta, int limiteMs, std::string* datagrama);
