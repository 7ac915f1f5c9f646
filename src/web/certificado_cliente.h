// What is wrong with the update service's client certificate or key, told apart
// with the TLS library itself: none configured, no passphrase, a wrong passphrase,
// an unreadable file, a key that is not the certificate's.
#pragma once

#include <cstddef>

struct Configuracoes;

// 1 with the problem's text in texto when the certificate or key cannot be used; 0
// when both read and match.
int diagnosticarCertificadoCliente(const Configuracoes* cfg, char* texto, size_t tamanho);
// The subject of the first certificate of a PEM text, or "" when none reads.
void sujeitoDoPem(const char* pem, char* texto, size_t tamanho);
