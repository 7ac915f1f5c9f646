#include "platform/plataforma.h"
#include "platform/plat_sockets.h"

#include "log/log.h"
#include "log/memoria.h"
#include "probes/registro.h"
#include "relato/syslog.h"
#include "resultados/resultados.h"
#include "settings/configuracoes.h"

constexpr int PORTA_COLETOR_SYSLOG = 3501;
constexpr int PRIORIDADE_SYSLOG = 6;  // facility 0, severity informational
constexpr size_t TAMANHO_DATAGRAMA = 16383;
static const char FORMATO_DATAGRAMA[] = "<%i>%s DIAGNOSE[%s]: \"%s\",\"%i\",\"%s\",\"%i\",\"%s\" ";

static EnvioSyslog ultimoEnvio;
static bool houveEnvio = false;

const EnvioSyslog* ultimoEnvioSyslog() { return houveEnvio ? &ultimoEnvio : nullptr; }

static void anotarErroDeEnvio(int erro) {
    ultimoEnvio.erroEnvio = erro;
    platTextoDoErroSocket(erro, ultimoEnvio.mensagemEnvio, sizeof ultimoEnvio.mensagemEnvio);
}

char* getIPFromDomain() {
    const char* F = "getIPFromDomain";
    if (platSocketsIniciar() != 0) {
        logData(NIVEL_ERROR, F, 162, "Erro ao inicializar o Winsock");
        logData(NIVEL_ERROR, F, 163, "retornando null");
        return nullptr;
    }
    char ip[64];
    char mensagem[1024];
    int codigo = platResolverIpv4(obterConfiguracoes()->hostColetorSyslog, ip, sizeof ip, mensagem, sizeof mensagem);
    ultimoEnvio.erroResolucao = codigo;
    snprintf(ultimoEnvio.mensagemResolucao, sizeof ultimoEnvio.mensagemResolucao, "%s", codigo ? mensagem : "");
    snprintf(ultimoEnvio.endereco, sizeof ultimoEnvio.endereco, "%s", codigo ? "" : ip);
    if (codigo != 0) {
        logData(NIVEL_ERROR, F, 186, "Erro ao resolver o nome de domínio: %s", mensagem);
        platSocketsEncerrar();
        return nullptr;
    }
    platSocketsEncerrar();
    return mallocString(ip);
}

// Resolves, formats and sends the datagram of one result on an open socket; 1 when
// it was handed to the network. Everything it takes is released before it returns.
static int enviarDatagrama(PlatSocket s, const TestResultInfo* resultado) {
    const char* F = "syslog";
    char* ip = getIPFromDomain();
    if (!ip) {
        logData(NIVEL_ERROR, F, 229, "falha ao recuperar o ip do servidor syslog ");
        return 0;
    }
    logData(NIVEL_INFO, F, 232, "ip %s", ip);
    char* datagrama = (char*)logME(TAMANHO_DATAGRAMA);
    if (!datagrama) {
        free_s(ip);
        return 0;
    }
    memset(datagrama, 0, TAMANHO_DATAGRAMA);
    const char* id = obterIdTls();
    if (!id) {
        logData(NIVEL_ERROR, F, 247, "falha ao tentar recuperar o id do tls");
        free_s(datagrama);
        free_s(ip);
        return 0;
    }
    char* hora = getCurrentDateTime();
    // A result whose Base64 text could not be made carries the empty message.
    snprintf(datagrama, TAMANHO_DATAGRAMA, FORMATO_DATAGRAMA, PRIORIDADE_SYSLOG, hora ? hora : "(null)", id,
             resultado->nomeTeste ? resultado->nomeTeste : "", resultado->indiceTeste,
             resultado->nomeAcao ? resultado->nomeAcao : "", resultado->resultado,
             resultado->mensagem ? resultado->mensagem : "");
    logData(NIVEL_SYSLOG, F, 253, "%s", datagrama);
    long enviados = platEnviarPara(s, ip, PORTA_COLETOR_SYSLOG, datagrama, strlen(datagrama));
    // Taken before anything else can change it.
    int erro = enviados < 0 ? platErroSocket() : 0;
    if (enviados < 0) logData(NIVEL_WARNING, F, 266, "Erro ao criar socket. Código de erro: %d\n", erro);
    if (enviados < 0) anotarErroDeEnvio(erro);
    if (hora) free_s(hora);
    free_s(datagrama);
    free_s(ip);
    return enviados < 0 ? 0 : 1;
}

int syslog(TestResultInfo* resultado) {
    const char* F = "syslog";
    // Only an allocation failure upstream hands over nothing; there is nothing to send.
    if (!resultado) {
        logData(NIVEL_WARNING, F, 200, "resultado nulo, nenhum datagrama enviado ao syslog");
        return 0;
    }
    const char* host = obterConfiguracoes()->hostColetorSyslog;
    ultimoEnvio = EnvioSyslog{};
    snprintf(ultimoEnvio.host, sizeof ultimoEnvio.host, "%s", host ? host : "");
    houveEnvio = true;
    if (platSocketsIniciar() != 0) {
        logData(NIVEL_ERROR, F, 206, "Erro ao inicializar Winsock");
        liberarTestResultInfo(resultado);
        return 0;
    }
    PlatSocket s = platSocketUdp();
    if (s == PLAT_SOCKET_INVALIDO) {
        int erro = platErroSocket();
        logData(NIVEL_ERROR, F, 215, "Erro ao criar socket. Código de erro: %d\n", erro);
        anotarErroDeEnvio(erro);
        platSocketsEncerrar();
        liberarTestResultInfo(resultado);
        return 0;
    }
    int enviado = enviarDatagrama(s, resultado);
    ultimoEnvio.enviado = enviado;
    platFecharSocket(s);
    platSocketsEncerrar();
    liberarTestResultInfo(resultado);
    return enviado;
}
