// The likely causes that are a certificate's: the server's refused by this PDV (its
// issuer against the configured anchors, its dates against this PDV's clock and the
// build date), and the client's refused by the update service (its alert, its page).
#pragma once

#include "resultados/causas.h"
#include "resultados/resultados.h"
#include "web/causas_web.h"
#include "web/cliente_http.h"
#include "web/data_compilacao.h"

struct Configuracoes;

// A cause as the rules name it, before it goes into an outcome.
struct CausaNomeada {
    const char* codigo;
    char texto[TAMANHO_TEXTO_CAUSA];
};

// The rules themselves, from the facts, the settings and the two clocks alone.
// The server's certificate was refused (the library's verification failed).
void nomearCausaDoCertificadoDoServidor(ServicoWeb servico, const FatosDaTransferencia* fatos, const Configuracoes* cfg,
                                        Relogios relogios, CausaNomeada* causa);
// A failed update transfer or a status other than 200 that the client certificate
// explains: the local check first (files, key, dates), then what the server said of
// it (its alert; nginx's 400 page). false when neither names it.
bool nomearCausaDoCertificadoDoCliente(ServicoWeb servico, const FatosDaTransferencia* fatos, const Configuracoes* cfg,
                                       Relogios relogios, CausaNomeada* causa);

// The same into the outcome, with the evidence, for the settings and clocks in force.
void causaDoCertificadoDoServidor(StructDeResultadoValidacao* resultado, ServicoWeb servico,
                                  const FatosDaTransferencia* fatos);
// 1 when the client certificate was named.
int causaDoCertificadoDoCliente(StructDeResultadoValidacao* resultado, ServicoWeb servico,
                                const FatosDaTransferencia* fatos);
