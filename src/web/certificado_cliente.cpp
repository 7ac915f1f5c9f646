#include "platform/plataforma.h"

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include "settings/configuracoes.h"
#include "web/certificado_cliente.h"

struct PedidoDeSenha {
    const char* senha;
    bool pedida;
};

// The key's passphrase as the HTTP library hands it over: none is no passphrase at all.
static int darSenha(char* destino, int tamanho, int, void* dados) {
    PedidoDeSenha* pedido = (PedidoDeSenha*)dados;
    pedido->pedida = true;
    if (!pedido->senha || !*pedido->senha) return -1;
    int n = (int)strlen(pedido->senha);
    if (n > tamanho) n = tamanho;
    memcpy(destino, pedido->senha, (size_t)n);
    return n;
}

static X509* lerCertificado(const char* pem) {
    BIO* bio = BIO_new_mem_buf(pem, -1);
    X509* certificado = bio ? PEM_read_bio_X509(bio, nullptr, nullptr, nullptr) : nullptr;
    BIO_free(bio);
    return certificado;
}

void sujeitoDoPem(const char* pem, char* texto, size_t tamanho) {
    texto[0] = '\0';
    if (!pem) return;
    X509* certificado = lerCertificado(pem);
    if (certificado) X509_NAME_oneline(X509_get_subject_name(certificado), texto, (int)tamanho);
    X509_free(certificado);
    ERR_clear_error();
}

int diagnosticarCertificadoCliente(const Configuracoes* cfg, char* texto, size_t tamanho) {
    if (!cfg->certificadoClienteUpdate) {
        snprintf(texto, tamanho,
                 "nenhum certificado de cliente nas configurações (chave \"certificadoClienteUpdate\"): o serviço de "
                 "atualização exige um");
        return 1;
    }
    if (!cfg->chaveClienteUpdate) {
        snprintf(texto, tamanho, "nenhuma chave do certificado de cliente nas configurações (chave \"chaveClienteUpdate\")");
        return 1;
    }
    X509* certificado = lerCertificado(cfg->certificadoClienteUpdate);
    if (!certificado) {
        ERR_clear_error();
        snprintf(texto, tamanho,
                 "o arquivo da chave \"certificadoClienteUpdate\" não contém um certificado PEM legível");
        return 1;
    }
    PedidoDeSenha pedido = {cfg->senhaChaveClienteUpdate, false};
    BIO* bio = BIO_new_mem_buf(cfg->chaveClienteUpdate, -1);
    EVP_PKEY* chave = bio ? PEM_read_bio_PrivateKey(bio, nullptr, darSenha, &pedido) : nullptr;
    BIO_free(bio);
    int problema = 1;
    bool semSenha = !cfg->senhaChaveClienteUpdate || !*cfg->senhaChaveClienteUpdate;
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
    else
        problema = 0;
    EVP_PKEY_free(chave);
    X509_free(certificado);
    ERR_clear_error();
    return problema;
}
