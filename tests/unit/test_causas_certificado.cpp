// The certificate causes' rules: facts as a transfer leaves them, real certificates
// made here with the TLS library (their names, key identifiers and dates chosen per
// case), the two clocks given; no network.
#include "platform/plataforma.h"

#include <gtest/gtest.h>
#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>
#include <openssl/x509v3.h>

#include <string>
#include <vector>

#include "settings/configuracoes.h"
#include "web/causas_certificado.h"
#include "web/data_compilacao.h"

namespace {

// Turns a calendar date into epoch seconds at 00:00 of that day. Validity limits, clocks and the
// build date all come from here, so they compare as plain numbers; dia(1970, 1, 2) is 1 * 86400 =
// 86400.
int64_t dia(int ano, unsigned mes, unsigned d) { return diasDesde1970(ano, mes, d) * 86400; }

// A certificate and its key, both PEM, and what the facts show of it.
struct Certificado {
    // The settings take plain C strings, so a configuration built from pem or chavePem borrows
    // their buffers. The strings must not change while such a configuration is in use.
    std::string pem, chavePem;
    // Both are in the text form the facts carry: certificar fills them from the finished
    // certificate, and recusado copies them into the transfer as subject or issuer.
    std::string sujeito, chave;  // one-line subject, subject key identifier in hex
    // Kept after the PEM is written because certificar signs later certificates with it when this
    // one is the issuer.
    EVP_PKEY* privada = nullptr;
    // Read again as the issuer (its name and key identifier) and by recusado, which takes the
    // validity dates from it.
    X509* x509 = nullptr;
};

// Gives two uppercase digits per byte with no separator, so the bytes 0A FF become "0AFF". A
// certificate without the identifier passes NULL and gives an empty string, because the loop tests
// id before reading its length.
std::string hexa(const ASN1_OCTET_STRING* id) {
    std::string s;
    // Room for two digits and the terminating NUL that snprintf writes for each byte.
    char b[3];
    for (int i = 0; id && i < ASN1_STRING_length(id); i++) {
        snprintf(b, sizeof b, "%02X", ASN1_STRING_get0_data(id)[i]);
        s += b;
    }
    return s;
}

// A certificate of this subject and validity, signed by emissor (NULL: by itself).
Certificado* certificar(const char* sujeito, int64_t desde, int64_t ate, Certificado* emissor, bool ehCa) {
    // Allocated on the heap so its address stays fixed: Pki and the case tables hold plain
    // pointers to it.
    Certificado* c = new Certificado;
    // Each call makes a new key, so key identifiers differ between certificates and from one run
    // to the next. Cases must take them from the chave field, never from a literal.
    c->privada = EVP_EC_gen("P-256");
    X509* x = X509_new();
    // The field counts from zero, so 2 means X.509 version 3, the version that allows the
    // extensions added below.
    X509_set_version(x, 2);
    // The serial depends only on the two dates. For 2025-01-01 to 2026-10-01 it is 1735689600 / 7
    // + 1790812800 % 1000 = 247955657 + 800 = 247956457.
    ASN1_INTEGER_set(X509_get_serialNumber(x), (long)(desde / 7 + ate % 1000));
    X509_NAME* nome = X509_NAME_new();
    // Skips the leading slash, so sujeito must not be empty and must start with one. Without this
    // the first part would be empty and have no field name.
    std::string resto = sujeito + 1;  // "/C=BR/O=X/CN=Y"
    size_t i = 0;
    // Cuts the subject at each slash and adds the parts in the order written. A value therefore
    // cannot contain a slash, and each part needs its own "=".
    while (i < resto.size()) {
        size_t fim = resto.find('/', i);
        std::string parte = resto.substr(i, fim == std::string::npos ? std::string::npos : fim - i);
        // In "CN=AC 2" the sign is at 2: the field name is the first two characters and the value
        // starts at index 3.
        size_t igual = parte.find('=');
        // The first -1 lets the library measure the NUL-terminated value, the second appends the
        // entry at the end, and 0 starts a new name component. Keeping the order makes the
        // one-line subject read back the same as the text given.
        X509_NAME_add_entry_by_txt(nome, parte.substr(0, igual).c_str(), MBSTRING_ASC,
                                   (const unsigned char*)parte.c_str() + igual + 1, -1, -1, 0);
        // After the last part there is no slash left, so i jumps to the end and stops the loop;
        // otherwise it moves past the slash just found.
        i = fim == std::string::npos ? resto.size() : fim + 1;
    }
    X509_set_subject_name(x, nome);
    // A self-signed certificate carries its own subject as issuer; the others take the issuer's
    // subject, which is the text the messages quote.
    X509_set_issuer_name(x, emissor ? X509_get_subject_name(emissor->x509) : nome);
    // Both setters above copied the name, so this one is released here.
    X509_NAME_free(nome);
    ASN1_TIME_set(X509_getm_notBefore(x), (time_t)desde);
    ASN1_TIME_set(X509_getm_notAfter(x), (time_t)ate);
    // Must come before the extensions: the subject key identifier is a hash of the public key
    // already set in the certificate.
    X509_set_pubkey(x, c->privada);
    X509V3_CTX ctx;
    // Gives the extension builder its issuer and subject: "hash" reads the subject's key, and
    // "keyid" takes the identifier from the issuer. For a self-signed certificate both are x. No
    // request or revocation list is involved, hence the two nulls.
    X509V3_set_ctx(&ctx, emissor ? emissor->x509 : x, x, nullptr, nullptr, 0);
    // The order counts: the certificate's own key identifier is added before the authority one
    // that may refer to it. Authorities get a critical CA:TRUE, and client certificates get
    // CA:FALSE.
    const char* extensoes[][2] = {{"basicConstraints", ehCa ? "critical,CA:TRUE" : "CA:FALSE"},
                                  {"subjectKeyIdentifier", "hash"},
                                  {"authorityKeyIdentifier", "keyid"}};
    for (auto& e : extensoes) {
        X509_EXTENSION* ext = X509V3_EXT_conf(nullptr, &ctx, e[0], e[1]);
        // An extension the library could not build is left out. X509_add_ext stores a copy, so the
        // original is freed next, and freeing NULL does nothing.
        if (ext) X509_add_ext(x, ext, -1);
        X509_EXTENSION_free(ext);
    }
    // The last change to the certificate: the signature covers the names, dates, key and
    // extensions, so a field set after this would make it invalid.
    X509_sign(x, emissor ? emissor->privada : c->privada, EVP_sha256());
    c->x509 = x;
    BIO* b = BIO_new(BIO_s_mem());
    PEM_write_bio_X509(b, x);
    char* dados;
    // The pointer returned leads into the BIO's own buffer, which has no terminating NUL. The text
    // is therefore copied by length, and before BIO_free releases it.
    long n = BIO_get_mem_data(b, &dados);
    c->pem.assign(dados, (size_t)n);
    BIO_free(b);
    b = BIO_new(BIO_s_mem());
    // With no cipher and no password callback the key is written unencrypted, so it can be loaded
    // without a passphrase.
    PEM_write_bio_PrivateKey(b, c->privada, nullptr, nullptr, 0, nullptr, nullptr);
    n = BIO_get_mem_data(b, &dados);
    c->chavePem.assign(dados, (size_t)n);
    BIO_free(b);
    char linha[512];
    // The one-line form is the "/C=BR/O=.../CN=..." text that the expected messages quote. It is
    // cut to fit the 512 bytes of linha.
    X509_NAME_oneline(X509_get_subject_name(x), linha, sizeof linha);
    c->sujeito = linha;
    // The identifier still belongs to x; hexa makes a text copy of it.
    c->chave = hexa(X509_get0_subject_key_id(x));
    return c;
}

// The authorities and certificates every case draws from.
struct Pki {
    // Valid from 2025-01-01 to 2026-10-01, so it covers the build date and the correct clock but
    // has ended for a clock at 2026-11-30.
    Certificado* ca;        // the service's authority, in the settings
    // Placed before the expected authority in the PEM text, so that authority is not the first one
    // found.
    Certificado* ca2;       // a second one in the same file
    Certificado* caVelha;   // one that ended before the build date
    Certificado* raiz;      // a root whose intermediate the server may forget
    // Signed by raiz and sharing its O= field. Cases use only its name and key identifier, as the
    // issuer of a leaf whose chain stops there.
    Certificado* intermediaria;
    Certificado* outra;     // an interceptor's authority
    // The four client certificates have the same subject, so a case can tell them apart only by
    // issuer and validity dates.
    Certificado* clienteBom;
    // Has the same dates as clienteBom but is signed by outra, so the issuer is the one reason to
    // refuse it.
    Certificado* clienteOutraCa;
    // Ended on 2026-02-01, before the build date, so a clock running ahead cannot be the
    // explanation.
    Certificado* clienteVencido;
    // Starts on 2026-11-01: not yet valid for the 2019 clock nor for the correct one, which lets
    // the two causes be compared.
    Certificado* clienteFuturo;
};

// Builds the certificates on the first call and returns the same ones afterwards. Both tests thus
// share one set of keys, and pointers and identifiers taken from it stay valid between calls.
Pki& pki() {
    static Pki p = [] {
        Pki p;
        // An issuer must be made before the certificates it signs, because certificar reads its
        // name, key and X509 straight away: raiz before intermediaria, ca and outra before the
        // clients.
        p.ca = certificar("/C=BR/O=Autoridade de teste/CN=AC dos servicos", dia(2025, 1, 1), dia(2026, 10, 1), nullptr,
                          true);
        p.ca2 = certificar("/C=BR/O=Autoridade nova/CN=AC 2", dia(2024, 1, 1), dia(2034, 1, 1), nullptr, true);
        p.caVelha = certificar("/C=BR/O=Autoridade de teste/CN=AC velha", dia(2020, 1, 1), dia(2026, 3, 1), nullptr,
                               true);
        p.raiz = certificar("/C=BR/O=Autoridade raiz de teste/CN=AC raiz", dia(2024, 1, 1), dia(2034, 1, 1), nullptr, true);
        p.intermediaria = certificar("/C=BR/O=Autoridade raiz de teste/CN=AC intermediaria", dia(2024, 1, 1),
                                     dia(2034, 1, 1), p.raiz, true);
        p.outra = certificar("/C=BR/O=Outra autoridade/CN=AC alheia", dia(2024, 1, 1), dia(2034, 1, 1), nullptr, true);
        p.clienteBom = certificar("/C=BR/O=PDV de teste/CN=pdv-teste", dia(2025, 1, 1), dia(2027, 1, 1), p.ca, false);
        p.clienteOutraCa = certificar("/C=BR/O=PDV de teste/CN=pdv-teste", dia(2025, 1, 1), dia(2027, 1, 1), p.outra, false);
        p.clienteVencido = certificar("/C=BR/O=PDV de teste/CN=pdv-teste", dia(2025, 1, 1), dia(2026, 2, 1), p.ca, false);
        p.clienteFuturo = certificar("/C=BR/O=PDV de teste/CN=pdv-teste", dia(2026, 11, 1), dia(2028, 1, 1), p.ca, false);
        return p;
    }();
    return p;
}

// The build date of every case, and three clocks around it.
const int64_t COMPILACAO = dia(2026, 6, 1);
// Earlier than the start of every certificate in Pki. The extra 3600 puts the clock at 01:00, so
// the code under test must drop the time of day to print the date.
const int64_t RELOGIO_2019 = dia(2019, 3, 1) + 3600;
// Thirty days after the build date, and within the validity of ca and clienteBom.
const int64_t RELOGIO_CERTO = dia(2026, 7, 1) + 3600;
const int64_t RELOGIO_A_FRENTE = dia(2026, 8, 30) + 3600;  // 60 days ahead of RELOGIO_CERTO

const char* const HOST = "10.9.8.7";

// A transfer refused on the server's certificate.
FatosDaTransferencia recusado(const Certificado* folha, const char* emissor, const std::string& chaveDoEmissor, int erro,
                              int profundidade, const Certificado* doErro, int64_t desde, int64_t ate, int recebidos) {
    // Zeroed first, so the facts that a refusal does not set, such as the HTTP status and the
    // alert, stay empty.
    FatosDaTransferencia f{};
    f.codigo = 60;  // CURLE_PEER_FAILED_VERIFICATION
    // The library's own wording for the error code, so text and code cannot disagree within a
    // case.
    snprintf(f.erro, sizeof f.erro, "SSL certificate problem: %s", X509_verify_cert_error_string(erro));
    snprintf(f.host, sizeof f.host, "%s", HOST);
    f.porta = 5019;
    f.conectou = true;
    // Without a certificate given, the leaf is described by a subject naming the host. Only the
    // description is needed, so no real certificate is made for it.
    snprintf(f.sujeito, sizeof f.sujeito, "%s", folha ? folha->sujeito.c_str() : ("/C=BR/O=Servicos de teste/CN=" + std::string(HOST)).c_str());
    snprintf(f.emissor, sizeof f.emissor, "%s", emissor);
    snprintf(f.chaveDoEmissor, sizeof f.chaveDoEmissor, "%s", chaveDoEmissor.c_str());
    // The leaf's own dates. Cases where the authority is at fault pass 0 and give the dates that
    // matter through doErro.
    f.validoDesde = desde;
    f.validoAte = ate;
    f.certificadosRecebidos = recebidos;
    f.erroVerificacao = erro;
    // Depth in the chain where verification stopped: 0 is the server's own certificate and 1 is
    // its issuer.
    f.profundidadeErro = profundidade;
    snprintf(f.verificacao, sizeof f.verificacao, "%s", X509_verify_cert_error_string(erro));
    // When the failure lies with an authority, its subject and dates are reported as those of the
    // failing certificate, separately from the leaf's.
    if (doErro) {
        snprintf(f.sujeitoDoErro, sizeof f.sujeitoDoErro, "%s", doErro->sujeito.c_str());
        const ASN1_TIME* a = X509_get0_notBefore(doErro->x509);
        const ASN1_TIME* b = X509_get0_notAfter(doErro->x509);
        struct tm t;
        ASN1_TIME_to_tm(a, &t);
        // A struct tm counts years from 1900 and months from 0, so 2026-10-01 arrives as 126, 9, 1
        // and becomes dia(2026, 10, 1). The time of day is dropped, which loses nothing for
        // certificates made at midnight.
        f.erroValidoDesde = dia(t.tm_year + 1900, (unsigned)t.tm_mon + 1, (unsigned)t.tm_mday);
        ASN1_TIME_to_tm(b, &t);
        f.erroValidoAte = dia(t.tm_year + 1900, (unsigned)t.tm_mon + 1, (unsigned)t.tm_mday);
    } else {
        // No other certificate means the leaf itself failed. This copies f.sujeito, so it has to
        // run after that field is filled.
        snprintf(f.sujeitoDoErro, sizeof f.sujeitoDoErro, "%s", f.sujeito);
        f.erroValidoDesde = desde;
        f.erroValidoAte = ate;
    }
    return f;
}

struct Caso {
    const char* nome;
    ServicoWeb servico;
    // PEM text of the configured authorities, one after another. Empty means that none is
    // configured.
    std::string ancoras;
    FatosDaTransferencia fatos;
    int64_t agora;
    const char* codigo;
    // Each piece must occur somewhere in the message, in whatever order.
    std::vector<const char*> trechos;
    // None of these may occur. They catch a message that adds a wrong explanation to the right
    // one, such as a proxy when the configured authority did issue the certificate.
    std::vector<const char*> ausentes;
};

// The result points into ancoras, so that string must outlive it; passing a temporary would leave
// a dangling pointer. The service chooses which setting is filled, and the messages name that
// setting's key.
Configuracoes configuracoesCom(ServicoWeb servico, const std::string& ancoras) {
    Configuracoes cfg{};
    // No authorities becomes a null pointer, not an empty string. The portal case that expects the
    // system's authorities depends on this.
    if (servico == SERVICO_UPDATE) cfg.certificadoCaUpdate = ancoras.empty() ? nullptr : ancoras.c_str();
    else cfg.caWebServices = ancoras.empty() ? nullptr : ancoras.c_str();
    return cfg;
}

}  // namespace

// Dates are judged against both the clock and the build date. A clock before the build date is
// itself the cause. A certificate that ended on 2026-01-10, before the build on 2026-06-01, has
// simply expired. One that ended on 2026-07-15 is later than the build, so with the clock at
// 2026-08-30 the message also asks whether the clock is ahead.
TEST(CausasDoCertificado, DoServidor) {
    Pki& p = pki();
    const std::string ca = p.ca->sujeito, raiz = p.raiz->sujeito, inter = p.intermediaria->sujeito;
    // A search that looked only at the first PEM block would find ca2 and report the service's
    // real authority as foreign.
    const std::string duas = p.ca2->pem + p.ca->pem;  // the service's authority is the second
    const int64_t vence = dia(2026, 7, 15);           // after the build date
    // The issuer's key identifier outweighs its name: ca's key under an old name still counts as
    // the configured authority, while ca's name with outra's key does not. An unknown issuer has
    // two readings: inter, which shares its organisation with the configured raiz, must give a
    // missing intermediate, and outra, which shares none, must give a proxy.
    Caso casos[] = {
        // The dead clock battery: the anchor itself is "not yet valid".
        {"relogio em 2019", SERVICO_UPDATE, duas,
         recusado(nullptr, ca.c_str(), p.ca->chave, X509_V_ERR_CERT_NOT_YET_VALID, 1, p.ca, 0, 0, 1), RELOGIO_2019,
         CAUSA_RELOGIO,
         {"o relógio deste PDV marca 2019-03-01, antes da data deste programa (2026-06-01)", "vale desde 2025-01-01",
          "a autoridade configurada \"/C=BR/O=Autoridade de teste/CN=AC dos servicos\""},
         {"não pela autoridade", "proxy"}},
        {"relogio em 2019, so a folha ainda nao vale", SERVICO_PORTAL, p.ca->pem,
         recusado(nullptr, ca.c_str(), p.ca->chave, X509_V_ERR_CERT_NOT_YET_VALID, 0, nullptr, dia(2026, 5, 1),
                  dia(2027, 5, 1), 1),
         RELOGIO_2019, CAUSA_RELOGIO,
         {"marca 2019-03-01, antes da data deste programa (2026-06-01)", "o certificado de 10.9.8.7 (portal)",
          "vale desde 2026-05-01"},
         {"proxy"}},
        {"relogio depois da compilacao mas antes da autoridade", SERVICO_UPDATE, p.ca->pem,
         recusado(nullptr, ca.c_str(), p.ca->chave, X509_V_ERR_CERT_NOT_YET_VALID, 1, p.ca, 0, 0, 1),
         dia(2026, 6, 10), CAUSA_RELOGIO,
         {"o relógio deste PDV marca 2026-06-10, antes do início da validade da autoridade configurada",
          "(chave \"certificadoCaUpdate\", válida desde 2025-01-01)"},
         {}},
        {"folha vencida antes da compilacao", SERVICO_UPDATE, p.ca->pem,
         recusado(nullptr, ca.c_str(), p.ca->chave, X509_V_ERR_CERT_HAS_EXPIRED, 0, nullptr, dia(2025, 1, 10),
                  dia(2026, 1, 10), 1),
         RELOGIO_CERTO, CAUSA_CERTIFICADO_DO_SERVIDOR,
         {"o certificado de 10.9.8.7 (serviço de atualização) venceu em 2026-01-10 (válido de 2025-01-10 a 2026-01-10)",
          "o serviço deve renová-lo"},
         {"relógio", "proxy", "não pela autoridade"}},
        {"relogio 60 dias a frente: a folha venceu depois da compilacao", SERVICO_UPDATE, p.ca->pem,
         recusado(nullptr, ca.c_str(), p.ca->chave, X509_V_ERR_CERT_HAS_EXPIRED, 0, nullptr, dia(2026, 1, 15), vence,
                  1),
         RELOGIO_A_FRENTE, CAUSA_CERTIFICADO_DO_SERVIDOR,
         {"venceu em 2026-07-15 pelo relógio deste PDV", "o relógio deste PDV (2026-08-30) está à frente?"},
         {"proxy", "não pela autoridade"}},
        {"folha que ainda nao vale com o relogio certo", SERVICO_UPDATE, p.ca->pem,
         recusado(nullptr, ca.c_str(), p.ca->chave, X509_V_ERR_CERT_NOT_YET_VALID, 0, nullptr, dia(2026, 8, 1),
                  dia(2027, 8, 1), 1),
         RELOGIO_CERTO, CAUSA_CERTIFICADO_DO_SERVIDOR,
         {"só vale a partir de 2026-08-01 e o relógio deste PDV marca 2026-07-01", "atrasado?"},
         {"proxy"}},
        {"autoridade configurada vencida antes da compilacao", SERVICO_UPDATE, p.ca2->pem + p.caVelha->pem,
         recusado(nullptr, p.caVelha->sujeito.c_str(), p.caVelha->chave, X509_V_ERR_CERT_HAS_EXPIRED, 1, p.caVelha, 0, 0,
                  1),
         RELOGIO_CERTO, CAUSA_CERTIFICADO_DO_SERVIDOR,
         {"a autoridade configurada \"/C=BR/O=Autoridade de teste/CN=AC velha\" (chave \"certificadoCaUpdate\") "
          "venceu em 2026-03-01 (válida de 2020-01-01 a 2026-03-01)",
          "instale nas configurações a autoridade atual"},
         {"relógio"}},
        {"autoridade configurada vencida depois da compilacao, relogio a frente", SERVICO_PORTAL, p.ca->pem,
         recusado(nullptr, ca.c_str(), p.ca->chave, X509_V_ERR_CERT_HAS_EXPIRED, 1, p.ca, 0, 0, 1), dia(2026, 11, 30),
         CAUSA_CERTIFICADO_DO_SERVIDOR,
         {"(chave \"caWebServices\") venceu em 2026-10-01 pelo relógio deste PDV",
          "o relógio deste PDV (2026-11-30) está à frente?"},
         {}},
        // The anchor is the second certificate of the file.
        {"emitido pela segunda ancora, recusado por outro motivo", SERVICO_UPDATE, duas,
         recusado(nullptr, ca.c_str(), p.ca->chave, X509_V_ERR_INVALID_PURPOSE, 0, nullptr, dia(2026, 1, 1),
                  dia(2027, 1, 1), 1),
         RELOGIO_CERTO, CAUSA_CERTIFICADO_DO_SERVIDOR,
         {"emitido pela autoridade configurada \"/C=BR/O=Autoridade de teste/CN=AC dos servicos\"",
          "não serve para um servidor"},
         {"não pela autoridade", "proxy"}},
        {"ancora de outro nome com a mesma chave", SERVICO_UPDATE, p.ca->pem,
         recusado(nullptr, "/C=BR/O=Autoridade de teste/CN=Nome antigo", p.ca->chave, X509_V_ERR_CERT_SIGNATURE_FAILURE,
                  0, nullptr, dia(2026, 1, 1), dia(2027, 1, 1), 1),
         RELOGIO_CERTO, CAUSA_CERTIFICADO_DO_SERVIDOR, {"emitido pela autoridade configurada", "a assinatura não confere"},
         {"proxy"}},
        {"servidor sem o intermediario", SERVICO_UPDATE, p.raiz->pem,
         recusado(nullptr, inter.c_str(), p.intermediaria->chave, X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY, 0,
                  nullptr, dia(2026, 1, 1), dia(2027, 1, 1), 1),
         RELOGIO_CERTO, CAUSA_CERTIFICADO_DO_SERVIDOR,
         {"o servidor 10.9.8.7 (serviço de atualização) não enviou o certificado intermediário "
          "\"/C=BR/O=Autoridade raiz de teste/CN=AC intermediaria\"",
          "o serviço deve instalar a cadeia completa", "\"/C=BR/O=Autoridade raiz de teste/CN=AC raiz\""},
         {"proxy", "não pela autoridade"}},
        {"servidor com dois certificados sem o intermediario", SERVICO_PORTAL, p.ca->pem + p.raiz->pem,
         recusado(nullptr, inter.c_str(), p.intermediaria->chave, X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY, 0,
                  nullptr, dia(2026, 1, 1), dia(2027, 1, 1), 2),
         RELOGIO_CERTO, CAUSA_CERTIFICADO_DO_SERVIDOR,
         {"o servidor 10.9.8.7 (portal) enviou 2 certificados, mas não o intermediário", "cadeia completa"},
         {"proxy"}},
        {"emissor alheio: um proxy", SERVICO_UPDATE, duas,
         recusado(nullptr, p.outra->sujeito.c_str(), p.outra->chave, X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY, 0,
                  nullptr, dia(2026, 1, 1), dia(2027, 1, 1), 1),
         RELOGIO_CERTO, CAUSA_CERTIFICADO_DO_SERVIDOR,
         {"foi emitido por \"/C=BR/O=Outra autoridade/CN=AC alheia\", não pela autoridade configurada",
          "proxy ou antivírus"},
         {"intermediário"}},
        {"nome da ancora com outra chave", SERVICO_UPDATE, p.ca->pem,
         recusado(nullptr, ca.c_str(), p.outra->chave, X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY, 0, nullptr,
                  dia(2026, 1, 1), dia(2027, 1, 1), 1),
         RELOGIO_CERTO, CAUSA_CERTIFICADO_DO_SERVIDOR,
         {"traz como emissor o nome da autoridade configurada", "não foi assinado pela chave dela"},
         {"emitido pela autoridade configurada"}},
        {"autoassinado", SERVICO_UPDATE, p.ca->pem,
         recusado(p.outra, p.outra->sujeito.c_str(), p.outra->chave, X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT, 0, nullptr,
                  dia(2024, 1, 1), dia(2034, 1, 1), 1),
         RELOGIO_CERTO, CAUSA_CERTIFICADO_DO_SERVIDOR,
         {"é autoassinado (\"/C=BR/O=Outra autoridade/CN=AC alheia\")", "um certificado próprio, ou um proxy"},
         {"intermediário"}},
        {"portal com as autoridades do sistema", SERVICO_PORTAL, "",
         recusado(nullptr, inter.c_str(), p.intermediaria->chave, X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY, 0,
                  nullptr, dia(2026, 1, 1), dia(2027, 1, 1), 1),
         RELOGIO_CERTO, CAUSA_CERTIFICADO_DO_SERVIDOR,
         {"que este PDV não reconhece entre as autoridades do sistema", "falta o certificado intermediário"},
         {}},
    };
    for (Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        // Borrows the row's own string, which lives as long as the table.
        Configuracoes cfg = configuracoesCom(c.servico, c.ancoras);
        CausaNomeada causa;
        nomearCausaDoCertificadoDoServidor(c.servico, &c.fatos, &cfg, Relogios{c.agora, COMPILACAO}, &causa);
        // EXPECT lets the remaining rows run after a failure, and printing the message shows which
        // sentence was chosen instead.
        EXPECT_STREQ(causa.codigo, c.codigo) << causa.texto;
        for (const char* t : c.trechos) EXPECT_NE(std::string(causa.texto).find(t), std::string::npos) << t << "\n" << causa.texto;
        for (const char* t : c.ausentes) EXPECT_EQ(std::string(causa.texto).find(t), std::string::npos) << t << "\n" << causa.texto;
    }
}

namespace {

// An update transfer that the server ended with an alert, or answered with a status
// and a page.
FatosDaTransferencia comAlerta(const char* alerta) {
    // Leaves the HTTP status at zero, since no answer came. An empty alerta stands for a
    // connection that dropped without the server giving a reason.
    FatosDaTransferencia f{};
    f.codigo = 56;  // CURLE_RECV_ERROR: TLS 1.3 sends the refusal after the handshake
    snprintf(f.erro, sizeof f.erro, "Failure when receiving data from the peer");
    snprintf(f.host, sizeof f.host, "%s", HOST);
    f.porta = 5019;
    snprintf(f.alerta, sizeof f.alerta, "%s", alerta);
    return f;
}

// The curl code stays 0, so the transfer itself succeeded and only the status and the start of the
// page can show the refusal.
FatosDaTransferencia comStatus(long status, const char* pagina) {
    FatosDaTransferencia f{};
    snprintf(f.host, sizeof f.host, "%s", HOST);
    f.porta = 5019;
    f.httpCode = status;
    // Cut to the size of the field, so a phrase that identifies the refusal has to appear early in
    // the page.
    snprintf(f.inicioDoCorpo, sizeof f.inicioDoCorpo, "%s", pagina);
    return f;
}

// The server received a certificate and did not accept it. The message is expected to quote the
// phrase without the leading 400.
const char* const PAGINA_ERRO =
    "<html>\r\n<head><title>400 The SSL certificate error</title></head>\r\n<body>\r\n<center><h1>400 Bad "
    "Request</h1></center>\r\n<center>The SSL certificate error</center>\r\n<hr><center>nginx</center>\r\n";
// The status is the same 400, but here no certificate arrived. Only the wording separates the two
// cases, and they lead to different advice.
const char* const PAGINA_NENHUM =
    "<html>\r\n<head><title>400 No required SSL certificate was sent</title></head>\r\n<body>\r\n<center><h1>400 Bad "
    "Request</h1></center>\r\n<center>No required SSL certificate was sent</center>\r\n";

struct CasoCliente {
    const char* nome;
    ServicoWeb servico;
    const Certificado* cliente;  // NULL: none configured
    FatosDaTransferencia fatos;
    int64_t agora;
    const char* codigo;  // NULL: the client certificate is not the cause
    std::vector<const char*> trechos;
};

}  // namespace

// The certificate's own dates and issuer must explain more than the server's words do. The same
// 400 page gives an expiry for clienteVencido, a foreign authority for clienteOutraCa and a plain
// refusal for clienteBom.
TEST(CausasDoCertificado, DoCliente) {
    Pki& p = pki();
    // An alert that the certificate expired is checked against its dates. clienteBom runs to
    // 2027-01-01: at 2026-07-01 the message contradicts the server, and at 2027-02-01 it says
    // expired but asks about the clock, since that end is later than the build. clienteFuturo
    // blames the clock in 2019 and the certificate's start date when the clock is right.
    CasoCliente casos[] = {
        {"alerta unknown CA, certificado de outra autoridade", SERVICO_UPDATE, p.clienteOutraCa, comAlerta("unknown CA"),
         RELOGIO_CERTO, CAUSA_CERTIFICADO_DO_CLIENTE,
         {"o certificado de cliente foi emitido por \"/C=BR/O=Outra autoridade/CN=AC alheia\", que o serviço de "
          "atualização não aceita",
          "a autoridade do serviço é \"/C=BR/O=Autoridade de teste/CN=AC dos servicos\"", "(alerta TLS do servidor: unknown CA)"}},
        {"pagina 400 do nginx, certificado de outra autoridade", SERVICO_UPDATE, p.clienteOutraCa,
         comStatus(400, PAGINA_ERRO), RELOGIO_CERTO, CAUSA_CERTIFICADO_DO_CLIENTE,
         {"foi emitido por \"/C=BR/O=Outra autoridade/CN=AC alheia\", que o serviço de atualização não aceita",
          "status HTTP 400: \"The SSL certificate error\""}},
        {"pagina 400 do nginx, certificado da autoridade certa", SERVICO_UPDATE, p.clienteBom, comStatus(400, PAGINA_ERRO),
         RELOGIO_CERTO, CAUSA_CERTIFICADO_DO_CLIENTE,
         {"o serviço de atualização recusou o certificado de cliente \"/C=BR/O=PDV de teste/CN=pdv-teste\"",
          "válido até 2027-01-01"}},
        {"alerta certificate expired, certificado vencido", SERVICO_UPDATE, p.clienteVencido,
         comAlerta("certificate expired"), RELOGIO_CERTO, CAUSA_CERTIFICADO_DO_CLIENTE,
         {"o certificado de cliente (chave \"certificadoClienteUpdate\") venceu em 2026-02-01 (válido de 2025-01-01 a "
          "2026-02-01)",
          "peça ao suporte um certificado novo"}},
        {"pagina 400 do nginx, certificado vencido", SERVICO_UPDATE, p.clienteVencido, comStatus(400, PAGINA_ERRO),
         RELOGIO_CERTO, CAUSA_CERTIFICADO_DO_CLIENTE,
         {"venceu em 2026-02-01", "(o serviço respondeu com o status HTTP 400)"}},
        {"alerta certificate expired, certificado ainda valido", SERVICO_UPDATE, p.clienteBom,
         comAlerta("certificate expired"), RELOGIO_CERTO, CAUSA_CERTIFICADO_DO_CLIENTE,
         {"diz que o certificado de cliente venceu, mas ele vale até 2027-01-01 pelo relógio deste PDV (2026-07-01)"}},
        {"certificado vencido depois da compilacao, relogio a frente", SERVICO_UPDATE, p.clienteBom,
         comAlerta("certificate expired"), dia(2027, 2, 1), CAUSA_CERTIFICADO_DO_CLIENTE,
         {"venceu em 2027-01-01 pelo relógio deste PDV", "o relógio deste PDV (2027-02-01) está à frente?"}},
        {"pagina: nenhum certificado enviado", SERVICO_UPDATE, p.clienteBom, comStatus(400, PAGINA_NENHUM), RELOGIO_CERTO,
         CAUSA_CERTIFICADO_DO_CLIENTE,
         {"não recebeu o certificado de cliente, embora a chave \"certificadoClienteUpdate\" tenha um",
          "No required SSL certificate was sent"}},
        {"alerta certificate required", SERVICO_UPDATE, p.clienteBom, comAlerta("certificate required"), RELOGIO_CERTO,
         CAUSA_CERTIFICADO_DO_CLIENTE, {"não recebeu o certificado de cliente"}},
        {"nenhum certificado configurado", SERVICO_UPDATE, nullptr, comStatus(400, PAGINA_NENHUM), RELOGIO_CERTO,
         CAUSA_CERTIFICADO_DO_CLIENTE, {"nenhum certificado de cliente nas configurações", "status HTTP 400"}},
        {"revogado", SERVICO_UPDATE, p.clienteBom, comAlerta("certificate revoked"), RELOGIO_CERTO,
         CAUSA_CERTIFICADO_DO_CLIENTE, {"\"/C=BR/O=PDV de teste/CN=pdv-teste\" foi revogado"}},
        {"acesso negado", SERVICO_UPDATE, p.clienteBom, comAlerta("access denied"), RELOGIO_CERTO,
         CAUSA_CERTIFICADO_DO_CLIENTE, {"negou acesso ao certificado de cliente", "não está autorizado"}},
        {"bad certificate da autoridade certa", SERVICO_UPDATE, p.clienteBom, comAlerta("bad certificate"), RELOGIO_CERTO,
         CAUSA_CERTIFICADO_DO_CLIENTE, {"recusou o certificado de cliente", "(alerta TLS do servidor: bad certificate)"}},
        {"certificado que ainda nao vale, relogio em 2019", SERVICO_UPDATE, p.clienteFuturo, comAlerta("bad certificate"),
         RELOGIO_2019, CAUSA_RELOGIO,
         {"o relógio deste PDV marca 2019-03-01, antes da data deste programa (2026-06-01)", "vale desde 2026-11-01"}},
        {"certificado que ainda nao vale, relogio certo", SERVICO_UPDATE, p.clienteFuturo, comAlerta("bad certificate"),
         RELOGIO_CERTO, CAUSA_CERTIFICADO_DO_CLIENTE,
         {"só vale a partir de 2026-11-01 e o relógio deste PDV marca 2026-07-01"}},
        // What the certificate does not explain stays with the other causes.
        {"503 com o certificado vencido", SERVICO_UPDATE, p.clienteVencido,
         comStatus(503, "<html>indisponivel</html>"), RELOGIO_CERTO, nullptr, {}},
        {"400 sem pagina de certificado", SERVICO_UPDATE, p.clienteBom, comStatus(400, "{\"erro\":\"pedido\"}"),
         RELOGIO_CERTO, nullptr, {}},
        {"conexao caida sem alerta", SERVICO_UPDATE, p.clienteBom, comAlerta(""), RELOGIO_CERTO, nullptr, {}},
        {"alerta de outro assunto", SERVICO_UPDATE, p.clienteBom, comAlerta("handshake failure"), RELOGIO_CERTO, nullptr,
         {}},
        {"o portal nao usa certificado de cliente", SERVICO_PORTAL, p.clienteOutraCa, comAlerta("unknown CA"),
         RELOGIO_CERTO, nullptr, {}},
    };
    for (CasoCliente& c : casos) {
        SCOPED_TRACE(c.nome);
        Configuracoes cfg{};
        // The service's authority is configured in each row, so a message about a foreign issuer
        // can name the one that was expected.
        cfg.certificadoCaUpdate = p.ca->pem.c_str();
        // Certificate and key are set together or both left null, which is how a PDV with no
        // client certificate looks.
        if (c.cliente) {
            cfg.certificadoClienteUpdate = c.cliente->pem.c_str();
            cfg.chaveClienteUpdate = c.cliente->chavePem.c_str();
        }
        CausaNomeada causa{};
        // Unlike the server rule, this one may decline: false means the client certificate does
        // not explain the failure, and another cause has to be sought.
        bool nomeou = nomearCausaDoCertificadoDoCliente(c.servico, &c.fatos, &cfg, Relogios{c.agora, COMPILACAO}, &causa);
        if (!c.codigo) {
            EXPECT_FALSE(nomeou) << causa.texto;
            // With no cause named there is no code or text to compare, so the row ends here.
            continue;
        }
        // The checks below read a cause that exists only when one was named. A failure here leaves
        // the test, so later rows do not run.
        ASSERT_TRUE(nomeou);
        EXPECT_STREQ(causa.codigo, c.codigo) << causa.texto;
        for (const char* t : c.trechos) EXPECT_NE(std::string(causa.texto).find(t), std::string::npos) << t << "\n" << causa.texto;
    }
}

TEST(CausasDoCertificado, DatasEDataDoPrograma) {
    // The -1 row needs division that rounds down: truncating -1 / 86400 gives day 0, which is
    // 1970-01-01. Adding 86399 reaches the last second of a leap day, 2000 being a leap year and
    // 2100 not. The 2100 date also lies beyond 2147483647, so it needs 64-bit seconds.
    struct {
        int64_t segundos;
        const char* dia;
    } datas[] = {{0, "1970-01-01"}, {-1, "1969-12-31"}, {dia(2000, 2, 29) + 86399, "2000-02-29"},
                 {dia(2019, 3, 1), "2019-03-01"}, {2147483647, "2038-01-19"}, {dia(2100, 3, 1), "2100-03-01"}};
    for (auto& d : datas) {
        // The date takes ten characters and a NUL, so 16 bytes are enough for these rows.
        char texto[16];
        formatarDia(d.segundos, texto, sizeof texto);
        EXPECT_STREQ(texto, d.dia);
    }
    // The build date is a date that has passed, and not long ago: this binary was
    // built for this run.
    int64_t agora = (int64_t)platAgora();
    EXPECT_LE(dataDaCompilacao(), agora);
    // A binary run more than 400 days after its build fails here, so an old one must be rebuilt
    // before testing.
    EXPECT_GT(dataDaCompilacao(), agora - 400 * 86400);
    // A remainder of zero means midnight, the same form dia gives, so the real build date compares
    // with certificate dates as COMPILACAO does in the cases.
    EXPECT_EQ(dataDaCompilacao() % 86400, 0);
}
