#include "platform/plataforma.h"

#include "app/listas.h"
#include "client/checks_configuracao.h"
#include "client/taxas.h"
#include "probes/instalacao.h"
#include "probes/valores_registro.h"
#include "relato/chegada_syslog.h"
#include "web/verificacoes_web.h"

// The order is fixed; a check still to be built has no entry until it is. Each entry
// names the check and action its results are recorded under.
#define TESTES_COMUNS                                             \
    {whrapStackValidarArquivos, TESTE_CHK_TLS, ACAO_FILES},       \
    {whrapStackValidarRegKey, TESTE_CHK_TLS, ACAO_REG_KEY},       \
    {whrapStackValidarStt, TESTE_CHK_TLS, ACAO_STT},              \
    {whrapStackValidarPostWs, TESTE_CHK_WS, ACAO_POSTWS},         \
    {whrapStackValidarServerDateWs, TESTE_CHK_WS, ACAO_WSRESULT}, \
    {whrapStackValidarCrypto, TESTE_CHK_CFG, ACAO_CRYPTO},        \
    {whrapStackValidarPsk, TESTE_CHK_CFG, ACAO_PSK},              \
    {validarTls8h, TESTE_SRV_TLS, ACAO_8H},                       \
    {validarTls2h, TESTE_SRV_TLS, ACAO_2H},                       \
    {validarTls30m, TESTE_SRV_TLS, ACAO_30M},                     \
    {validarTroca8h, TESTE_SRV_END, ACAO_8H},                     \
    {validarTroca2h, TESTE_SRV_END, ACAO_2H},                     \
    {validarTroca30m, TESTE_SRV_END, ACAO_30M},                   \
    {whrapStackValidarHtml, TESTE_UPD_TLS, ACAO_HTML_CHECK}

// The syslog arrival check records its test line first, then its confirmation.
const EntradaDaLista testesSilente[] = {{whrapStackValidarSyslog, TESTE_CHK_SYSLOG, ACAO_SILENT_TEST}, TESTES_COMUNS};
const int quantidadeTestesSilente = sizeof testesSilente / sizeof *testesSilente;

const EntradaDaLista testesInterativo[] = {TESTES_COMUNS};
const int quantidadeTestesInterativo = sizeof testesInterativo / sizeof *testesInterativo;
