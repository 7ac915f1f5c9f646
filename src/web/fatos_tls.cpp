#include "platform/plataforma.h"

#include <openssl/asn1.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include "web/fatos_tls.h"

// The slot of the TLS context that holds the transfer's facts: the verification and
// the alert callbacks get only the connection, and may run on any checks' thread.
static int indiceDosFatos() {
    static const int indice = SSL_CTX_get_ex_new_index(0, nullptr, nullptr, nullptr, nullptr);
    return indice;
}

static FatosDaTransferencia* fatosDoSsl(const SSL* ssl) {
    SSL_CTX* ctx = ssl ? SSL_get_SSL_CTX(ssl) : nullptr;
    return ctx ? (FatosDaTransferencia*)SSL_CTX_get_ex_data(ctx, indiceDosFatos()) : nullptr;
}

// Days since 1970-01-01 of a civil date (the proleptic Gregorian calendar).
static int64_t diasDesde1970(int64_t ano, unsigned mes, unsigned dia) {
    ano -= mes <= 2;
    const int64_t era = (ano >= 0 ? ano : ano - 399) / 400;
    const unsigned anoDaEra = (unsigned)(ano - era * 400);
    const unsigned diaDoAno = (153 * (mes > 2 ? mes - 3 : mes + 9) + 2) / 5 + dia - 1;
    const unsigned diaDaEra = anoDaEra * 365 + anoDaEra / 4 - anoDaEra / 100 + diaDoAno;
    return era * 146097 + (int64_t)diaDaEra - 719468;
}

// A certificate time as seconds since 1970 (UTC); 0 when it cannot be read.
static int64_t segundosDe(const ASN1_TIME* tempo) {
    struct tm t;
    if (!tempo || ASN1_TIME_to_tm(tempo, &t) != 1) return 0;
    return diasDesde1970((int64_t)t.tm_year + 1900, (unsigned)t.tm_mon + 1, (unsigned)t.tm_mday) * 86400 +
           t.tm_hour * 3600 + t.tm_min * 60 + t.tm_sec;
}

static int verificarPar(int aceito, X509_STORE_CTX* loja) {
    SSL* ssl = (SSL*)X509_STORE_CTX_get_ex_data(loja, SSL_get_ex_data_X509_STORE_CTX_idx());
    FatosDaTransferencia* fatos = fatosDoSsl(ssl);
    if (!fatos) return aceito;
    X509* certificado = X509_STORE_CTX_get0_cert(loja);
    if (certificado && !fatos->sujeito[0]) {
        X509_NAME_oneline(X509_get_subject_name(certificado), fatos->sujeito, (int)sizeof fatos->sujeito);
        X509_NAME_oneline(X509_get_issuer_name(certificado), fatos->emissor, (int)sizeof fatos->emissor);
        fatos->validoDesde = segundosDe(X509_get0_notBefore(certificado));
        fatos->validoAte = segundosDe(X509_get0_notAfter(certificado));
        STACK_OF(X509)* enviados = X509_STORE_CTX_get0_untrusted(loja);
        fatos->certificadosRecebidos = enviados ? sk_X509_num(enviados) : 1;
    }
    if (!aceito && !fatos->erroVerificacao) {
        int erro = X509_STORE_CTX_get_error(loja);
        fatos->erroVerificacao = erro ? erro : -1;
        fatos->profundidadeErro = X509_STORE_CTX_get_error_depth(loja);
        snprintf(fatos->verificacao, sizeof fatos->verificacao, "%s", X509_verify_cert_error_string(erro));
        X509* doErro = X509_STORE_CTX_get_current_cert(loja);
        if (doErro) {
            X509_NAME_oneline(X509_get_subject_name(doErro), fatos->sujeitoDoErro, (int)sizeof fatos->sujeitoDoErro);
            fatos->erroValidoDesde = segundosDe(X509_get0_notBefore(doErro));
            fatos->erroValidoAte = segundosDe(X509_get0_notAfter(doErro));
        }
    }
    return aceito;
}

// The alert the server sent: what a server that refuses the client certificate ends
// the handshake with (unknown ca, certificate expired, ...).
static void acompanharAlertas(const SSL* ssl, int onde, int valor) {
    if (!(onde & SSL_CB_READ_ALERT)) return;
    FatosDaTransferencia* fatos = fatosDoSsl(ssl);
    // A close notify is the end of a connection, not a refusal.
    if (!fatos || fatos->alerta[0] || (valor & 0xFF) == SSL_AD_CLOSE_NOTIFY) return;
    snprintf(fatos->alerta, sizeof fatos->alerta, "%s", SSL_alert_desc_string_long(valor));
}

CURLcode prepararFatosTls(CURL*, void* contexto, void* dados) {
    SSL_CTX* ctx = (SSL_CTX*)contexto;
    if (indiceDosFatos() < 0 || !SSL_CTX_set_ex_data(ctx, indiceDosFatos(), dados)) return CURLE_OK;
    SSL_CTX_set_verify(ctx, SSL_CTX_get_verify_mode(ctx), verificarPar);
    SSL_CTX_set_info_callback(ctx, acompanharAlertas);
    return CURLE_OK;
}
