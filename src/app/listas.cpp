#include "platform/plataforma.h"

#include "app/listas.h"
#include "client/checks_configuracao.h"
#include "client/taxas.h"
#include "log/chegada_syslog.h"
#include "probes/instalacao.h"
#include "probes/valores_registro.h"
#include "web/verificacoes_web.h"

// The order is fixed; a check still to be built has no entry until it is.
#define TESTES_COMUNS                                                                                             \
    whrapStackValidarArquivos, whrapStackValidarRegKey, whrapStackValidarStt,                                     \
        whrapStackValidarPostWs, whrapStackValidarServerDateWs,                                                   \
        whrapStackValidarCrypto, whrapStackValidarPsk,                                                            \
        validarTls8h, validarTls2h, validarTls30m,                                                                \
        validarTroca8h, validarTroca2h, validarTroca30m,                                                          \
        whrapStackValidarHtml

const Teste testesSilente[] = {whrapStackValidarSyslog, TESTES_COMUNS};
const int quantidadeTestesSilente = sizeof testesSilente / sizeof *testesSilente;

const Teste testesInterativo[] = {TESTES_COMUNS};
const int quantidadeTestesInterativo = sizeof testesInterativo / sizeof *testesInterativo;
