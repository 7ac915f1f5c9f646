#include "platform/plataforma.h"

#include <openssl/asn1.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include "web/data_compilacao.h"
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

int64_t segundosDoTempo(const ASN1_TIME* tempo) {
    struct tm t;
    if (!tempo || ASN1_TIME_to_tm(tempo, &t) != 1) return 0;
    return diasDesde1970((int64_t)t.tm_year + 1900, (unsigned)t.tm_mon + 1, (unsigned)t.tm_mday) * 86400 +
           t.tm_hour * 3600 + t.tm_min * 60 + t.tm_sec;
}

void identificadorEmHexa(const ASN1_OCTET_STRING* identificador, char* texto, size_t tamanho) {
    texto[0] = '\0';
    if (!identificador) return;
    const unsigned char* bytes = ASN1_STRING_get0_data(identificador);
    size_t n = 0;
    for (int i = 0; i < ASN1_STRING_length(identificador) && n + 3 <= tamanho; i++)
        n += (size_t)snprintf(texto + n, tamanho - n, "%02X", bytes[i]);
}

static int verificarPar(int aceito, X509_STORE_CTX* loja) {
    SSL* ssl = (SSL*)X509_STORE_CTX_get_ex_data(loja, SSL_get_ex_data_X509_STORE_CTX_idx());
    FatosDaTransferencia* fatos = fatosDoSsl(ssl);
    if (!fatos) return aceito;
    X509* certificado = X509_STORE_CTX_get0_cert(loja);
    if (certificado && !fatos->sujeito[0]) {
        X509_NAME_oneline(X509_get_subject_name(certificado), fatos->sujeito, (int)sizeof fatos->sujeito);
        X509_NAME_oneline(X509_get_issuer_name(certificado), fatos->emissor, (int)sizeof fatos->emissor);
        fatos->validoDesde = segundosDoTempo(X509_get0_notBefore(certificado));
        fatos->validoAte = segundosDoTempo(X509_get0_notAfter(certificado));
        // The issuer's key, which names it better than its name: a CA renamed, or a
        // name copied by an intercepting proxy.
        identificadorEmHexa(X509_get0_authority_key_id(certificado), fatos->chaveDoEmissor,
                            sizeof fatos->chaveDoEmissor);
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
            fatos->erroValidoDesde = segundosDoTempo(X509_get0_notBefore(doErro));
            fatos->erroValidoAte = segundosDoTempo(X509_get0_notAfter(doErro));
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
    // TLS 1.3's "certificate required" is newer than the library's table of names.
    if ((valor & 0xFF) == 116) snprintf(fatos->alerta, sizeof fatos->alerta, "certificate required");
    else snprintf(fatos->alerta, sizeof fatos->alerta, "%s", SSL_alert_desc_string_long(valor));
}

CURLcode prepararFatosTls(CURL*, void* contexto, void* dados) {
    SSL_CTX* ctx = (SSL_CTX*)contexto;
    if (indiceDosFatos() < 0 || !SSL_CTX_set_ex_data(ctx, indiceDosFatos(), dados)) return CURLE_OK;
    SSL_CTX_set_verify(ctx, SSL_CTX_get_verify_mode(ctx), verificarPar);
    SSL_CTX_set_info_callback(ctx, acompanharAlertas);
    return CURLE_OK;
}
