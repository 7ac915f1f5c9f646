// The maker's services stand-in (tests/tools/servicos.py) run beside a unit test, on
// a loopback address of its own, with the settings file that points the program at it.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

struct ServicosDeTeste {
    std::string endereco;
    std::string pastaPki;
    std::string registro;  // every request and datagram, one JSON line each
    std::string senha;     // the client key's passphrase
    int pid = -1;
    int entrada = -1;      // the stand-in's standard input: switches, and its end stops it
    int saida = -1;
};

// Starts the stand-in with the switches (JSON) and waits until it listens; false when
// it did not come up within its time limit.
bool iniciarServicos(ServicosDeTeste& servicos, const std::string& roteiro = "{}");
// New switches for the connections from now on.
bool mudarRoteiro(ServicosDeTeste& servicos, const std::string& roteiro);
void pararServicos(ServicosDeTeste& servicos);

// Writes the settings file for the stand-in into the scratch folder (the PEM files
// without a final line break, as the settings hold them), points VEXDIAGNOSE_CONFIG
// at it and forgets what was read before. Extra keys replace or add values; an empty
// value removes the key.
void configurarPara(const ServicosDeTeste& servicos, const std::map<std::string, std::string>& extras = {});

// The registro lines of one service ("portal", "pagina", "update"; "" for all).
std::vector<std::string> pedidosDe(const ServicosDeTeste& servicos, const std::string& servico);
// The value of a text member of one registro line (the empty text when absent).
std::string membroDe(const std::string& linha, const std::string& membro);

// A test with the stand-in running, the settings pointing at it and a TLS id.
class ComServicos : public testing::Test {
protected:
    ServicosDeTeste servicos;
    void SetUp() override;
    void TearDown() override;
};

// How many main-log lines carry exactly this message.
int noLogMain(const std::string& mensagem);
// A random loopback address (127.x.y.z) on which the TCP port is free, or "".
std::string enderecoLivre(int porta);

// The stand-in's folder and the integrity page's file.
std::string pastaFerramentas();
std::string caminhoPagina();
