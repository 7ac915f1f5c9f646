// What the TLS layer of one transfer saw: the server certificate as it arrived, the
// first refusal of its chain, the alert the server ended with. The library hands the
// record to the TLS context, whose own verification mode stays as it is.
#pragma once

#include <curl/curl.h>
#include <openssl/asn1.h>

#include "web/cliente_http.h"

// The library's TLS context callback; its data is the transfer's FatosDaTransferencia.
CURLcode prepararFatosTls(CURL* curl, void* contextoTls, void* fatos);
// A certificate time as seconds since 1970 (UTC); 0 when it cannot be read.
int64_t segundosDoTempo(const ASN1_TIME* tempo);
// A key identifier in hexadecimal, upper case ("" when there is none).
void identificadorEmHexa(const ASN1_OCTET_STRING* identificador, char* texto, size_t tamanho);
