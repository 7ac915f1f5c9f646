#include "platform/plataforma.h"

#include <openssl/ssl.h>
#include <openssl/x509_vfy.h>

#include "settings/configuracoes.h"
#include "web/causas_certificado.h"
#include "web/certificado_cliente.h"

constexpr int MAXIMO_ANCORAS = 16;

// The configured anchors of a service, every certificate of its PEM file.
struct Ancoras {
    DadosDoCertificado lista[MAXIMO_ANCORAS];
    int quantidade;
    const char* chave;  // the setting that names them
};

static void lerAncoras(ServicoWeb servico, const Configuracoes* cfg, Ancoras* a) {
    bool update = servico == SERVICO_UPDATE;
    a->chave = update ? "certificadoCaUpdate" : "caWebServices";
    a->quantidade = lerCertificadosDoPem(update ? cfg->certificadoCaUpdate : cfg->caWebServices, a->lista, MAXIMO_ANCORAS);
}

// The anchor that issued a certificate of this issuer name and authority key id.
// When both sides carry a key id it decides, since a name can be copied; without
// one the name does.
static const DadosDoCertificado* emissorEntreAncoras(const Ancoras* a, const char* emissor, const char* chaveDoEmissor) {
    for (int i = 0; i < a->quantidade; i++) {
        const DadosDoCertificado* d = &a->lista[i];
        if (chaveDoEmissor[0] && d->chave[0] ? strcmp(d->chave, chaveDoEmissor) == 0 : strcmp(d->sujeito, emissor) == 0)
            return d;
    }
    return nullptr;
}

static const DadosDoCertificado* ancoraDeMesmoNome(const Ancoras* a, const char* nome) {
    for (int i = 0; i < a->quantidade; i++)
        if (strcmp(a->lista[i].sujeito, nome) == 0) return &a->lista[i];
    return nullptr;
}

// The anchor a refusal was about: the same name and the same dates.
static const DadosDoCertificado* ancoraDoErro(const Ancoras* a, const FatosDaTransferencia* f) {
    for (int i = 0; i < a->quantidade; i++) {
        const DadosDoCertificado* d = &a->lista[i];
        if (strcmp(d->sujeito, f->sujeitoDoErro) == 0 && d->desde == f->erroValidoDesde && d->ate == f->erroValidoAte)
            return d;
    }
    return nullptr;
}

// An anchor of the same organization as this name, NULL when none is (or the name has
// no organization).
static const DadosDoCertificado* ancoraDaOrganizacao(const Ancoras* a, const char* nome) {
    char organizacao[256];
    organizacaoDoNome(nome, organizacao, sizeof organizacao);
    if (!organizacao[0]) return nullptr;
    for (int i = 0; i < a->quantidade; i++)
        if (strcmp(a->lista[i].organizacao, organizacao) == 0) return &a->lista[i];
    return nullptr;
}

static void nomear(CausaNomeada* causa, const char* codigo, const char* formato, ...) PLAT_FORMATO_PRINTF(3, 4);
static void nomear(CausaNomeada* causa, const char* codigo, const char* formato, ...) {
    causa->codigo = codigo;
    va_list argumentos;
    va_start(argumentos, formato);
    vsnprintf(causa->texto, sizeof causa->texto, formato, argumentos);
    va_end(argumentos);
}

// ---------------------------------------------------------------- the server's certificate

// A refusal for the dates. The clock before the build date is wrong whatever the
// certificate says, and so is one before the start of a configured anchor (it was
// installed with the settings, so it had started). A certificate that ended before
// this program was built has truly ended. One that ended after the build date may
// have ended only by a clock that leads. A failed handshake brings no server date
// (no HTTP answer), and every TLS check of a run comes before its one plain answer,
// the integrity page: the cause stays the certificate and the leading clock is asked
// alongside.
static bool causaDasDatas(ServicoWeb servico, const FatosDaTransferencia* f, const Ancoras* ancoras,
                          Relogios relogios, CausaNomeada* causa) {
    bool futuro = f->erroVerificacao == X509_V_ERR_CERT_NOT_YET_VALID;
    // No revocation list is loaded, so the lists' own dates never refuse a chain.
    if (!futuro && f->erroVerificacao != X509_V_ERR_CERT_HAS_EXPIRED) return false;
    int64_t desde = f->erroValidoDesde, ate = f->erroValidoAte;
    if (!desde && !ate && f->profundidadeErro == 0) desde = f->validoDesde, ate = f->validoAte;
    char agora[16], compilacao[16], inicio[16], fim[16];
    formatarDia(relogios.agora, agora, sizeof agora);
    formatarDia(relogios.compilacao, compilacao, sizeof compilacao);
    formatarDia(desde, inicio, sizeof inicio);
    formatarDia(ate, fim, sizeof fim);
    const DadosDoCertificado* ancora = ancoraDoErro(ancoras, f);
    const char* nome = nomeDoServico(servico);
    char quem[1024];
    if (ancora)
        snprintf(quem, sizeof quem, "a autoridade configurada \"%.400s\" (chave \"%s\")", ancora->sujeito, ancoras->chave);
    else if (f->profundidadeErro == 0)
        snprintf(quem, sizeof quem, "o certificado de %.255s (%s)", f->host, nome);
    else
        snprintf(quem, sizeof quem, "o certificado intermediário \"%.400s\" enviado por %.255s (%s)", f->sujeitoDoErro,
                 f->host, nome);
    if (futuro) {
        if (relogios.agora < relogios.compilacao)
            nomear(causa, CAUSA_RELOGIO,
                   "o relógio deste PDV marca %s, antes da data deste programa (%s): acerte a data e a hora do PDV (a "
                   "bateria do relógio?); por ele %s ainda não vale (vale desde %s)",
                   agora, compilacao, quem, inicio);
        else if (ancora)
            nomear(causa, CAUSA_RELOGIO,
                   "o relógio deste PDV marca %s, antes do início da validade da autoridade configurada \"%.400s\" "
                   "(chave \"%s\", válida desde %s): acerte a data e a hora do PDV",
                   agora, ancora->sujeito, ancoras->chave, inicio);
        else
            nomear(causa, CAUSA_CERTIFICADO_DO_SERVIDOR,
                   "%s só vale a partir de %s e o relógio deste PDV marca %s: o serviço instalou um certificado que "
                   "ainda não vale, ou o relógio deste PDV está atrasado?",
                   quem, inicio, agora);
        return true;
    }
    if (ate < relogios.compilacao) {
        if (ancora)
            nomear(causa, CAUSA_CERTIFICADO_DO_SERVIDOR,
                   "%s venceu em %s (válida de %s a %s): instale nas configurações a autoridade atual do serviço", quem,
                   fim, inicio, fim);
        else
            nomear(causa, CAUSA_CERTIFICADO_DO_SERVIDOR, "%s venceu em %s (válido de %s a %s): o serviço deve renová-lo",
                   quem, fim, inicio, fim);
    } else if (ancora) {
        nomear(causa, CAUSA_CERTIFICADO_DO_SERVIDOR,
               "%s venceu em %s pelo relógio deste PDV: instale a atual, ou o relógio deste PDV (%s) está à frente?", quem,
               fim, agora);
    } else {
        nomear(causa, CAUSA_CERTIFICADO_DO_SERVIDOR,
               "%s venceu em %s pelo relógio deste PDV: o serviço deve renová-lo, ou o relógio deste PDV (%s) está à "
               "frente?",
               quem, fim, agora);
    }
    return true;
}

// Why a chain of the configured authority was refused, when it was not the dates.
static const char* motivoDaRecusa(int erro) {
    switch (erro) {
        case X509_V_ERR_CERT_SIGNATURE_FAILURE: return "a assinatura não confere";
        case X509_V_ERR_CERT_REVOKED: return "ele foi revogado";
        case X509_V_ERR_INVALID_PURPOSE: return "ele não serve para um servidor (uso da chave)";
        default: return "a cadeia não foi aceita";
    }
}

void nomearCausaDoCertificadoDoServidor(ServicoWeb servico, const FatosDaTransferencia* f, const Configuracoes* cfg,
                                        Relogios relogios, CausaNomeada* causa) {
    const char* nome = nomeDoServico(servico);
    if (!f->sujeito[0]) {
        nomear(causa, CAUSA_CERTIFICADO_DO_SERVIDOR, "o certificado de %s (%s) foi recusado antes de ser lido (%s)",
               f->host, nome, f->erro);
        return;
    }
    if (!f->verificacao[0]) {
        // The chain was accepted: the certificate does not name the host asked for.
        nomear(causa, CAUSA_CERTIFICADO_DO_SERVIDOR,
               "o certificado recebido de %s (%s) não é deste nome: sujeito \"%s\", emissor \"%s\" (%s)", f->host, nome,
               f->sujeito, f->emissor, f->erro);
        return;
    }
    Ancoras ancoras;
    lerAncoras(servico, cfg, &ancoras);
    if (causaDasDatas(servico, f, &ancoras, relogios, causa)) return;

    int erro = f->erroVerificacao;
    bool semEmissor = (erro == X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY ||
                       erro == X509_V_ERR_UNABLE_TO_VERIFY_LEAF_SIGNATURE || erro == X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT);
    const DadosDoCertificado* emissor = emissorEntreAncoras(&ancoras, f->emissor, f->chaveDoEmissor);
    // The library found no issuer for it: a name match alone did not make it the
    // anchor's (it was not signed by the anchor's key).
    if (emissor && semEmissor && f->profundidadeErro == 0) emissor = nullptr;
    if (emissor) {
        nomear(causa, CAUSA_CERTIFICADO_DO_SERVIDOR,
               "o certificado de %s (%s), emitido pela autoridade configurada \"%s\", foi recusado: %s (sujeito \"%s\"; "
               "recusado: %s)",
               f->host, nome, emissor->sujeito, motivoDaRecusa(erro), f->sujeito, f->verificacao);
        return;
    }
    if (ancoras.quantidade == 0) {
        // The portal without anchors of its own trusts the system's: nothing to compare.
        nomear(causa, CAUSA_CERTIFICADO_DO_SERVIDOR,
               "o certificado de %s (%s) foi emitido por \"%s\", que este PDV não reconhece entre as autoridades do "
               "sistema: %s (sujeito \"%s\"; recusado: %s)",
               f->host, nome, f->emissor,
               semEmissor && f->profundidadeErro == 0 && f->certificadosRecebidos <= 1
                   ? "falta o certificado intermediário na cadeia do serviço, ou um proxy ou antivírus inspeciona o TLS "
                     "no caminho?"
                   : "um proxy ou antivírus que inspeciona o TLS no caminho?",
               f->sujeito, f->verificacao);
        return;
    }
    const DadosDoCertificado* homonima = ancoraDeMesmoNome(&ancoras, f->emissor);
    if (homonima) {
        // The anchor's name without its key: a proxy that copies the issuer's name, or
        // an authority issued anew under the same name.
        nomear(causa, CAUSA_CERTIFICADO_DO_SERVIDOR,
               "o certificado de %s (%s) traz como emissor o nome da autoridade configurada, \"%s\", mas não foi "
               "assinado pela chave dela (chave \"%s\"): um proxy que copia o nome, ou a autoridade foi trocada e as "
               "configurações têm a antiga? (sujeito \"%s\"; recusado: %s)",
               f->host, nome, f->emissor, ancoras.chave, f->sujeito, f->verificacao);
        return;
    }
    // Related to the anchors by organization: the maker's own authority. A server
    // certificate whose issuer the library could not find is then an intermediate
    // the server did not send, not an interceptor. The name is what the server's
    // certificate itself shows of its issuer; an intermediate's key is no anchor's,
    // so the key identifier cannot tell it.
    const DadosDoCertificado* parente = ancoraDaOrganizacao(&ancoras, f->emissor);
    if (parente && semEmissor && f->profundidadeErro == 0) {
        if (f->certificadosRecebidos > 1)
            nomear(causa, CAUSA_CERTIFICADO_DO_SERVIDOR,
                   "o servidor %s (%s) enviou %d certificados, mas não o intermediário \"%s\" que emitiu o seu: o "
                   "serviço deve instalar a cadeia completa (a autoridade configurada \"%s\" é da mesma organização)",
                   f->host, nome, f->certificadosRecebidos, f->emissor, parente->sujeito);
        else
            nomear(causa, CAUSA_CERTIFICADO_DO_SERVIDOR,
                   "o servidor %s (%s) não enviou o certificado intermediário \"%s\" que emitiu o seu: o serviço deve "
                   "instalar a cadeia completa (a autoridade configurada \"%s\" é da mesma organização)",
                   f->host, nome, f->emissor, parente->sujeito);
        return;
    }
    if (parente) {
        nomear(causa, CAUSA_CERTIFICADO_DO_SERVIDOR,
               "o certificado de %s (%s) foi emitido por \"%s\", não pela autoridade configurada (chave \"%s\"), embora "
               "da mesma organização: o serviço usa uma cadeia que as configurações não têm? (sujeito \"%s\"; recusado: "
               "%s)",
               f->host, nome, f->emissor, ancoras.chave, f->sujeito, f->verificacao);
        return;
    }
    if (erro == X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT) {
        // Nobody issued it: a server set up with a certificate of its own making, or
        // an interceptor that makes one.
        nomear(causa, CAUSA_CERTIFICADO_DO_SERVIDOR,
               "o certificado de %s (%s) é autoassinado (\"%s\"), não emitido pela autoridade configurada: o serviço "
               "foi instalado com um certificado próprio, ou um proxy ou antivírus inspeciona o TLS no caminho?",
               f->host, nome, f->sujeito);
        return;
    }
    // The conclusion first: the window shows the start of a long text.
    nomear(causa, CAUSA_CERTIFICADO_DO_SERVIDOR,
           "o certificado de %s (%s) foi emitido por \"%s\", não pela autoridade configurada: um proxy ou antivírus que "
           "inspeciona o TLS no caminho? (sujeito \"%s\"; recusado: %s)",
           f->host, nome, f->emissor, f->sujeito, f->verificacao);
}

// ---------------------------------------------------------------- the client's certificate

enum RecusaDoCliente {
    RECUSA_NENHUMA,
    RECUSA_NAO_ENVIADO,  // the server saw no client certificate
    RECUSA_EMISSOR,      // it does not know the issuer
    RECUSA_VENCIDO,      // it finds the certificate out of date
    RECUSA_REVOGADO,
    RECUSA_NEGADO,       // valid, but not let in
    RECUSA_GERAL,        // refused, without saying why
};

static bool alertaE(const FatosDaTransferencia* f, int descricao) {
    return strcmp(f->alerta, SSL_alert_desc_string_long(descricao)) == 0;
}

// What the server said of the client certificate: the alert it ended the handshake
// with, or nginx's pages (400 for a certificate it refused or did not get; 495 and
// 496 when an error page keeps its own codes).
static RecusaDoCliente recusaDoServidor(const FatosDaTransferencia* f) {
    if (f->codigo != 0) {
        if (!f->alerta[0]) return RECUSA_NENHUMA;
        if (alertaE(f, SSL_AD_UNKNOWN_CA)) return RECUSA_EMISSOR;
        if (alertaE(f, SSL_AD_CERTIFICATE_EXPIRED)) return RECUSA_VENCIDO;
        if (alertaE(f, SSL_AD_CERTIFICATE_REVOKED)) return RECUSA_REVOGADO;
        if (alertaE(f, SSL_AD_ACCESS_DENIED)) return RECUSA_NEGADO;
        if (strcmp(f->alerta, "certificate required") == 0) return RECUSA_NAO_ENVIADO;
        if (alertaE(f, SSL_AD_BAD_CERTIFICATE) || alertaE(f, SSL_AD_CERTIFICATE_UNKNOWN) ||
            alertaE(f, SSL_AD_UNSUPPORTED_CERTIFICATE))
            return RECUSA_GERAL;
        return RECUSA_NENHUMA;
    }
    if (f->httpCode == 496 || (f->httpCode == 400 && strstr(f->inicioDoCorpo, "No required SSL certificate was sent")))
        return RECUSA_NAO_ENVIADO;
    if (f->httpCode == 495 || (f->httpCode == 400 && strstr(f->inicioDoCorpo, "The SSL certificate error")))
        return RECUSA_GERAL;
    return RECUSA_NENHUMA;
}

// How the server's refusal ends the text: its alert, or its status and page.
static void comoORecusou(const FatosDaTransferencia* f, char* texto, size_t tamanho) {
    if (f->codigo != 0) snprintf(texto, tamanho, "alerta TLS do servidor: %s", f->alerta);
    else if (strstr(f->inicioDoCorpo, "No required SSL certificate was sent"))
        snprintf(texto, tamanho, "status HTTP %ld: \"No required SSL certificate was sent\"", f->httpCode);
    else if (strstr(f->inicioDoCorpo, "The SSL certificate error"))
        snprintf(texto, tamanho, "status HTTP %ld: \"The SSL certificate error\"", f->httpCode);
    else snprintf(texto, tamanho, "status HTTP %ld", f->httpCode);
}

// A refusal the local check did not explain, told from the configured certificate.
static void causaDaRecusa(RecusaDoCliente recusa, const FatosDaTransferencia* f, const Configuracoes* cfg,
                          Relogios relogios, CausaNomeada* causa) {
    DadosDoCertificado cliente;
    bool lido = lerCertificadosDoPem(cfg->certificadoClienteUpdate, &cliente, 1) == 1;
    if (!lido) cliente = DadosDoCertificado{};
    Ancoras ancoras;
    lerAncoras(SERVICO_UPDATE, cfg, &ancoras);
    bool daAutoridadeDoServico = emissorEntreAncoras(&ancoras, cliente.emissor, cliente.chaveDoEmissor) != nullptr;
    char como[160], agora[16], ate[16];
    comoORecusou(f, como, sizeof como);
    formatarDia(relogios.agora, agora, sizeof agora);
    formatarDia(cliente.ate, ate, sizeof ate);
    // nginx's page does not say why: the certificate's own issuer tells it when it is
    // not the service's authority.
    if (recusa == RECUSA_GERAL && lido && !daAutoridadeDoServico && ancoras.quantidade > 0) recusa = RECUSA_EMISSOR;
    switch (recusa) {
        case RECUSA_NAO_ENVIADO:
            nomear(causa, CAUSA_CERTIFICADO_DO_CLIENTE,
                   "o serviço de atualização não recebeu o certificado de cliente, embora a chave "
                   "\"certificadoClienteUpdate\" tenha um (\"%s\"): o TLS termina antes do servidor que o verifica "
                   "(um proxy do serviço, ou no caminho?) (%s)",
                   cliente.sujeito, como);
            return;
        case RECUSA_EMISSOR:
            if (!daAutoridadeDoServico && ancoras.quantidade > 0)
                nomear(causa, CAUSA_CERTIFICADO_DO_CLIENTE,
                       "o certificado de cliente foi emitido por \"%s\", que o serviço de atualização não aceita: a "
                       "autoridade do serviço é \"%s\" (chave \"certificadoCaUpdate\"); instale o certificado emitido "
                       "para este PDV por ela (%s)",
                       cliente.emissor, ancoras.lista[0].sujeito, como);
            else
                nomear(causa, CAUSA_CERTIFICADO_DO_CLIENTE,
                       "o serviço de atualização não aceita a autoridade que emitiu o certificado de cliente (\"%s\"): o "
                       "serviço confia em outra; peça ao suporte o certificado atual para este PDV (%s)",
                       cliente.emissor, como);
            return;
        case RECUSA_VENCIDO:
            // The local check already told a certificate ended by this PDV's clock.
            nomear(causa, CAUSA_CERTIFICADO_DO_CLIENTE,
                   "o serviço de atualização diz que o certificado de cliente venceu, mas ele vale até %s pelo relógio "
                   "deste PDV (%s): o relógio do serviço ou o deste PDV está errado (%s)",
                   ate, agora, como);
            return;
        case RECUSA_REVOGADO:
            nomear(causa, CAUSA_CERTIFICADO_DO_CLIENTE,
                   "o certificado de cliente \"%s\" foi revogado: o serviço de atualização o recusa; peça ao suporte um "
                   "certificado novo para este PDV (%s)",
                   cliente.sujeito, como);
            return;
        case RECUSA_NEGADO:
            nomear(causa, CAUSA_CERTIFICADO_DO_CLIENTE,
                   "o serviço de atualização negou acesso ao certificado de cliente \"%s\" (emitido por \"%s\"): ele não "
                   "está autorizado no serviço (%s)",
                   cliente.sujeito, cliente.emissor, como);
            return;
        case RECUSA_GERAL:
        case RECUSA_NENHUMA:
            break;
    }
    nomear(causa, CAUSA_CERTIFICADO_DO_CLIENTE,
           "o serviço de atualização recusou o certificado de cliente \"%s\" (emitido por \"%s\", válido até %s): ele não "
           "é aceito pelo serviço; peça ao suporte o certificado atual para este PDV (%s)",
           cliente.sujeito, cliente.emissor, ate, como);
}

// The statuses a server may give a client certificate it refused.
static bool statusDeCertificado(long status) { return status == 400 || status == 403 || status == 495 || status == 496; }

bool nomearCausaDoCertificadoDoCliente(ServicoWeb servico, const FatosDaTransferencia* f, const Configuracoes* cfg,
                                       Relogios relogios, CausaNomeada* causa) {
    if (servico != SERVICO_UPDATE) return false;
    RecusaDoCliente recusa = recusaDoServidor(f);
    bool deData = false;
    const char* local = diagnosticarCertificadoCliente(cfg, relogios, causa->texto, sizeof causa->texto, &deData);
    // A certificate out of date is the cause of a failed handshake or of a refusal;
    // not of any status: a 503 of a server that never looked at it stays a 503.
    if (local && (!deData || f->codigo != 0 || recusa != RECUSA_NENHUMA || statusDeCertificado(f->httpCode))) {
        causa->codigo = local;
        if (f->codigo == 0) {
            // A server that asks for the client certificate may answer the missing or
            // unusable one with an error page instead of ending the handshake.
            size_t n = strlen(causa->texto);
            snprintf(causa->texto + n, sizeof causa->texto - n, " (o serviço respondeu com o status HTTP %ld)",
                     f->httpCode);
        }
        return true;
    }
    if (recusa == RECUSA_NENHUMA) return false;
    causaDaRecusa(recusa, f, cfg, relogios, causa);
    return true;
}

// ---------------------------------------------------------------- into the outcome

// The transfer's evidence, and what the rules compared it with: the anchors and
// the two clocks.
static void definirComEvidencia(StructDeResultadoValidacao* r, ServicoWeb servico, const FatosDaTransferencia* f,
                                const Configuracoes* cfg, Relogios relogios, const CausaNomeada* causa) {
    char evidencia[TAMANHO_EVIDENCIA_CAUSA];
    evidenciaDaTransferencia(f, evidencia, sizeof evidencia);
    size_t n = strlen(evidencia);
    char agora[16], compilacao[16];
    formatarDia(relogios.agora, agora, sizeof agora);
    formatarDia(relogios.compilacao, compilacao, sizeof compilacao);
    char desde[16], ate[16];
    formatarDia(f->validoDesde, desde, sizeof desde);
    formatarDia(f->validoAte, ate, sizeof ate);
    n += (size_t)snprintf(evidencia + n, sizeof evidencia - n,
                          "; certificado válido de %s a %s, chave do emissor %s, %d recebido(s); relógio do PDV %s, data "
                          "do programa %s",
                          desde, ate, f->chaveDoEmissor[0] ? f->chaveDoEmissor : "(nenhuma)", f->certificadosRecebidos,
                          agora, compilacao);
    Ancoras ancoras;
    lerAncoras(servico, cfg, &ancoras);
    for (int i = 0; i < ancoras.quantidade && n < sizeof evidencia; i++) {
        formatarDia(ancoras.lista[i].desde, desde, sizeof desde);
        formatarDia(ancoras.lista[i].ate, ate, sizeof ate);
        n += (size_t)snprintf(evidencia + n, sizeof evidencia - n, "; âncora (%s) \"%s\" chave %s, válida de %s a %s",
                              ancoras.chave, ancoras.lista[i].sujeito,
                              ancoras.lista[i].chave[0] ? ancoras.lista[i].chave : "(nenhuma)", desde, ate);
    }
    definirCausa(r, causa->codigo, evidencia, "%s", causa->texto);
}

void causaDoCertificadoDoServidor(StructDeResultadoValidacao* r, ServicoWeb servico, const FatosDaTransferencia* f) {
    const Configuracoes* cfg = obterConfiguracoes();
    Relogios relogios = relogiosAtuais();
    CausaNomeada causa;
    nomearCausaDoCertificadoDoServidor(servico, f, cfg, relogios, &causa);
    definirComEvidencia(r, servico, f, cfg, relogios, &causa);
}

int causaDoCertificadoDoCliente(StructDeResultadoValidacao* r, ServicoWeb servico, const FatosDaTransferencia* f) {
    const Configuracoes* cfg = obterConfiguracoes();
    Relogios relogios = relogiosAtuais();
    CausaNomeada causa;
    if (!nomearCausaDoCertificadoDoCliente(servico, f, cfg, relogios, &causa)) return 0;
    definirComEvidencia(r, servico, f, cfg, relogios, &causa);
    return 1;
}
