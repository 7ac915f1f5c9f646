#include "platform/plataforma.h"
#include "platform/plat_sockets.h"

#include "log/log.h"
#include "log/memoria.h"
#include "log/textos.h"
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

// The message field of a result whose datagram would outgrow its buffer: the text
// trimmed on a UTF-8 boundary and saying so, in Base64 of at most espaco characters,
// so that the datagram still closes its quote. A new heap text, or NULL.
static char* mensagemQueCabe(const char* base64, size_t espaco) {
    size_t total = 0;
    char* plano = base64Decode(base64, strlen(base64), &total);
    if (!plano) return nullptr;
    const char* aviso = " [cortado: %llu de %llu bytes]";
    // The kept count has no more digits than the total: reserved as the total twice.
    size_t reserva = (size_t)snprintf(nullptr, 0, aviso, (unsigned long long)total, (unsigned long long)total);
    size_t cabem = espaco / 4 * 3;  // plain bytes whose Base64 fits
    size_t mantidos = cabem > reserva ? cabem - reserva : 0;
    if (mantidos > total) mantidos = total;
    while (mantidos > 0 && ((unsigned char)plano[mantidos] & 0xC0) == 0x80) mantidos--;
    char* cortado = (char*)logME(mantidos + reserva + 1);
    char* codificado = cortado ? (char*)logME(espaco + 1) : nullptr;
    if (codificado) {
        size_t n = 0;
        if (cabem > reserva) {
            memcpy(cortado, plano, mantidos);
            n = mantidos + (size_t)snprintf(cortado + mantidos, reserva + 1, aviso, (unsigned long long)mantidos,
                                            (unsigned long long)total);
        }
        base64Encode((const unsigned char*)cortado, n, codificado);
    }
    if (cortado) free_s(cortado);
    free_s(plano);
    return codificado;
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
    const char* mensagem = resultado->mensagem ? resultado->mensagem : "";
    const char* nomeTeste = resultado->nomeTeste ? resultado->nomeTeste : "";
    const char* nomeAcao = resultado->nomeAcao ? resultado->nomeAcao : "";
    int fixo = snprintf(nullptr, 0, FORMATO_DATAGRAMA, PRIORIDADE_SYSLOG, hora ? hora : "(null)", id, nomeTeste,
                        resultado->indiceTeste, nomeAcao, resultado->resultado, "");
    char* cortada = nullptr;
    // A datagram cut at the buffer would lose its closing quote and no collector could
    // read it: the message gives way instead (a changed page of many KB).
    if (fixo >= 0 && (size_t)fixo + strlen(mensagem) > TAMANHO_DATAGRAMA - 1) {
        size_t espaco = (size_t)fixo < TAMANHO_DATAGRAMA - 1 ? TAMANHO_DATAGRAMA - 1 - (size_t)fixo : 0;
        cortada = mensagemQueCabe(mensagem, espaco);
        mensagem = cortada ? cortada : "";
    }
    snprintf(datagrama, TAMANHO_DATAGRAMA, FORMATO_DATAGRAMA, PRIORIDADE_SYSLOG, hora ? hora : "(null)", id,
             nomeTeste, resultado->indiceTeste, nomeAcao, resultado->resultado, mensagem);
    if (cortada) free_s(cortada);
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
