// What is wrong with the update service's client certificate or key, told apart
// with the TLS library itself: none configured, no passphrase, a wrong passphrase,
// an unreadable file, a key that is not the certificate's, a certificate out of its
// dates. And what the causes read of any certificate of the settings.
#pragma once

#include <cstddef>
#include <cstdint>

#include "web/data_compilacao.h"

struct Configuracoes;

// What the causes compare of a certificate. The names in the TLS library's one-line
// form, as the transfer's facts hold them.
struct DadosDoCertificado {
    char sujeito[512];
    char emissor[512];
    char organizacao[256];    // the subject's O ("": none)
    char chave[64];           // subject key identifier in hex ("": none)
    char chaveDoEmissor[64];  // authority key identifier in hex ("": none)
    int64_t desde, ate;       // its validity, seconds since 1970 (UTC)
};

// What the local check found.
struct ProblemaDoCertificadoCliente {
    const char* codigo;  // the cause's code (NULL: none); the clock's when it is the clock
    bool deData;         // the problem is the certificate's dates, not the files
};

// The cause's code with its text in texto when the certificate or key cannot be used
// or is out of its dates by this PDV's clock; NULL when both read, match and are valid.
const char* diagnosticarCertificadoCliente(const Configuracoes* cfg, Relogios relogios, char* texto, size_t tamanho,
                                           bool* deData = nullptr);
// Every certificate of a PEM text, up to maximo: how many were read.
int lerCertificadosDoPem(const char* pem, DadosDoCertificado* lista, int maximo);
// The organization (O) of a name in the one-line form ("/C=BR/O=X/CN=Y"), or "".
void organizacaoDoNome(const char* nome, char* texto, size_t tamanho);
