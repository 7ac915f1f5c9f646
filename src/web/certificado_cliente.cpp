/*
 * Reads PEM certificates held in memory, copies their names, key identifiers and validity into
 * plain records, and decides why the update service's client certificate or key can't be used. The
 * diagnosis runs from the cheapest check to the dearest: both settings present, certificate
 * readable, key readable with its passphrase, the two matching, and last the dates against the
 * clock and the build date. It stops at the first problem, so each check may rely on the ones
 * before it. The TLS library's objects are freed before returning, and its error queue is emptied
 * once PEM has been read.
 */
#include "platform/plataforma.h"

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include "resultados/causas.h"
#include "settings/configuracoes.h"
#include "web/certificado_cliente.h"
#include "web/fatos_tls.h"

// Carried through the PEM reader to its passphrase callback. The reader asks only when the key is
// encrypted, so pedida later tells an encrypted key from an unreadable file.
struct PedidoDeSenha {
    const char* senha;
    bool pedida;
};

// The key's passphrase as the HTTP library hands it over: none is no passphrase at all.
static int darSenha(char* destino, int tamanho, int, void* dados) {
    PedidoDeSenha* pedido = (PedidoDeSenha*)dados;
    pedido->pedida = true;
    // A negative count makes the reader give up, where zero could pass for an empty passphrase.
    if (!pedido->senha || !*pedido->senha) return -1;
    int n = (int)strlen(pedido->senha);
    // The reader takes the count, not a terminator, so a passphrase longer than its buffer is cut
    // to fit.
    if (n > tamanho) n = tamanho;
    memcpy(destino, pedido->senha, (size_t)n);
    return n;
}

// Reads only the first certificate of the text; the caller frees it. On NULL the library's error
// stays queued for the caller to clear.
static X509* lerCertificado(const char* pem) {
    BIO* bio = BIO_new_mem_buf(pem, -1);
    X509* certificado = bio ? PEM_read_bio_X509(bio, nullptr, nullptr, nullptr) : nullptr;
    BIO_free(bio);
    return certificado;
}

// texto needs room for at least the terminator, since it is emptied before the search. The first
// "/O=" is the one taken.
void organizacaoDoNome(const char* nome, char* texto, size_t tamanho) {
    texto[0] = '\0';
    const char* o = nome ? strstr(nome, "/O=") : nullptr;
    if (!o) return;
    o += 3;
    // The value runs to the next "/KEY=" (a slash inside a value stays in it).
    const char* fim = o;
    while (*fim) {
        if (*fim == '/') {
            const char* k = fim + 1;
            while ((*k >= 'A' && *k <= 'Z') || (*k >= 'a' && *k <= 'z')) k++;
            // Only letters followed by '=' end the value: in "/O=X/Y/CN=Z" the slash before Y
            // meets another slash and stays, the one before CN stops the loop, and the result is
            // "X/Y".
            if (k > fim + 1 && *k == '=') break;
        }
        fim++;
    }
    snprintf(texto, tamanho, "%.*s", (int)(fim - o), o);
}

static void dadosDe(X509* certificado, DadosDoCertificado* d) {
    *d = DadosDoCertificado{};
    X509_NAME_oneline(X509_get_subject_name(certificado), d->sujeito, (int)sizeof d->sujeito);
    X509_NAME_oneline(X509_get_issuer_name(certificado), d->emissor, (int)sizeof d->emissor);
    organizacaoDoNome(d->sujeito, d->organizacao, sizeof d->organizacao);
    identificadorEmHexa(X509_get0_subject_key_id(certificado), d->chave, sizeof d->chave);
    identificadorEmHexa(X509_get0_authority_key_id(certificado), d->chaveDoEmissor, sizeof d->chaveDoEmissor);
    d->desde = segundosDoTempo(X509_get0_notBefore(certificado));
    d->ate = segundosDoTempo(X509_get0_notAfter(certificado));
}

// A block that can't be read ends the list, and those already read still count. The end of the
// text shows up the same way, as a failed read, so even a full success leaves an error to clear.
int lerCertificadosDoPem(const char* pem, DadosDoCertificado* lista, int maximo) {
    if (!pem) return 0;
    BIO* bio = BIO_new_mem_buf(pem, -1);
    int n = 0;
    while (bio && n < maximo) {
        X509* certificado = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr);
        if (!certificado) break;
        dadosDe(certificado, &lista[n++]);
        X509_free(certificado);
    }
    BIO_free(bio);
    ERR_clear_error();
    return n;
}

// The client certificate's dates against this PDV's clock and the build date: a
// clock before the build date is wrong whatever the certificate says; a certificate
// that ended before the program was built has truly ended; in between the clock may
// lead, and both are said.
static const char* problemaDeData(const DadosDoCertificado* d, Relogios relogios, char* texto, size_t tamanho) {
    char agora[16], compilacao[16], desde[16], ate[16];
    formatarDia(relogios.agora, agora, sizeof agora);
    formatarDia(relogios.compilacao, compilacao, sizeof compilacao);
    formatarDia(d->desde, desde, sizeof desde);
    formatarDia(d->ate, ate, sizeof ate);
    // A date of zero is skipped as unknown. The build date is consulted only after one of the
    // dates has failed: with the build on day 100 and a start on day 95, a clock at day 90 is
    // blamed itself; with a start on day 120 and a clock at day 110, the certificate is.
    if (d->desde && d->desde > relogios.agora) {
        if (relogios.agora < relogios.compilacao) {
            snprintf(texto, tamanho,
                     "o relógio deste PDV marca %s, antes da data deste programa (%s): acerte a data e a hora do PDV "
                     "(a bateria do relógio?); por ele o certificado de cliente ainda não vale (vale desde %s)",
                     agora, compilacao, desde);
            return CAUSA_RELOGIO;
        }
        snprintf(texto, tamanho,
                 "o certificado de cliente (chave \"certificadoClienteUpdate\") só vale a partir de %s e o relógio "
                 "deste PDV marca %s: o relógio está atrasado, ou o certificado foi emitido com data futura?",
                 desde, agora);
        return CAUSA_CERTIFICADO_DO_CLIENTE;
    }
    if (d->ate && d->ate < relogios.agora) {
        // Both branches return the same code and differ in the text alone. With the build on day
        // 100 and the clock at day 110, an end on day 80 is plainly expired, while one on day 105
        // also raises the doubt about the clock.
        if (d->ate < relogios.compilacao)
            snprintf(texto, tamanho,
                     "o certificado de cliente (chave \"certificadoClienteUpdate\") venceu em %s (válido de %s a %s): "
                     "peça ao suporte um certificado novo para este PDV",
                     ate, desde, ate);
        else
            snprintf(texto, tamanho,
                     "o certificado de cliente (chave \"certificadoClienteUpdate\") venceu em %s pelo relógio deste "
                     "PDV: peça um novo, ou o relógio deste PDV (%s) está à frente?",
                     ate, agora);
        return CAUSA_CERTIFICADO_DO_CLIENTE;
    }
    return nullptr;
}

const char* diagnosticarCertificadoCliente(const Configuracoes* cfg, Relogios relogios, char* texto, size_t tamanho,
                                           bool* deData) {
    if (deData) *deData = false;
    if (!cfg->certificadoClienteUpdate) {
        snprintf(texto, tamanho,
                 "nenhum certificado de cliente nas configurações (chave \"certificadoClienteUpdate\"): o serviço de "
                 "atualização exige um");
        return CAUSA_CERTIFICADO_DO_CLIENTE;
    }
    if (!cfg->chaveClienteUpdate) {
        snprintf(texto, tamanho, "nenhuma chave do certificado de cliente nas configurações (chave \"chaveClienteUpdate\")");
        return CAUSA_CERTIFICADO_DO_CLIENTE;
    }
    X509* certificado = lerCertificado(cfg->certificadoClienteUpdate);
    if (!certificado) {
        ERR_clear_error();
        snprintf(texto, tamanho,
                 "o arquivo da chave \"certificadoClienteUpdate\" não contém um certificado PEM legível");
        return CAUSA_CERTIFICADO_DO_CLIENTE;
    }
    PedidoDeSenha pedido = {cfg->senhaChaveClienteUpdate, false};
    BIO* bio = BIO_new_mem_buf(cfg->chaveClienteUpdate, -1);
    EVP_PKEY* chave = bio ? PEM_read_bio_PrivateKey(bio, nullptr, darSenha, &pedido) : nullptr;
    BIO_free(bio);
    // Holds for every failure below; only the last branch, where key and certificate match, can
    // replace it, with the clock's code or NULL.
    const char* codigo = CAUSA_CERTIFICADO_DO_CLIENTE;
    bool semSenha = !cfg->senhaChaveClienteUpdate || !*cfg->senhaChaveClienteUpdate;
    // The order matters: pedida has to be tested before the plain "no key" case, or a passphrase
    // problem would be told as an unreadable file.
    if (!chave && pedido.pedida && semSenha)
        snprintf(texto, tamanho,
                 "a chave do certificado de cliente é cifrada e nenhuma senha foi configurada (chave "
                 "\"senhaChaveClienteUpdate\" ou a variável VEXDIAGNOSE_SENHA_CHAVE)");
    else if (!chave && pedido.pedida)
        snprintf(texto, tamanho,
                 "a senha da chave do certificado de cliente está errada: a chave (\"chaveClienteUpdate\") não se "
                 "decifra com ela");
    else if (!chave)
        snprintf(texto, tamanho, "o arquivo da chave \"chaveClienteUpdate\" não contém uma chave PEM legível");
    else if (X509_check_private_key(certificado, chave) != 1)
        snprintf(texto, tamanho,
                 "a chave (\"chaveClienteUpdate\") não é a do certificado de cliente (\"certificadoClienteUpdate\"): "
                 "os dois arquivos não combinam");
    else {
        DadosDoCertificado dados;
        dadosDe(certificado, &dados);
        codigo = problemaDeData(&dados, relogios, texto, tamanho);
        // Set for the clock's code too, as that one also comes from comparing dates. With no
        // problem, texto is left unwritten.
        if (codigo && deData) *deData = true;
    }
    EVP_PKEY_free(chave);
    X509_free(certificado);
    // The error queue belongs to the thread, so a leftover entry could be taken for the failure of
    // a later TLS call.
    ERR_clear_error();
    return codigo;
}
