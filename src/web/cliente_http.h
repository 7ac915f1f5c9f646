// The HTTP client: one complete transfer per call, the answer as a small heap record.
#pragma once

#include <cstddef>

struct cJSON;

// The body gathered during one transfer; memory is always NUL-terminated.
struct ResponseBuffer {
    char* memory;
    size_t size;
};

// json: the parsed answer or NULL; httpCode: 0 when no response arrived.
struct JsonResponse {
    cJSON* json;
    long httpCode;
};

struct HtmlResponse {
    char* html;
    long httpCode;
};

// A GET whose answer is parsed as JSON.
JsonResponse* httpRequest(const char* url);
// A GET whose answer is kept as text.
HtmlResponse* httpRequestHtml(const char* url);
// A POST of the request object as the form field "data" over mutual TLS 1.3;
// porta 0 keeps the URL's own port. The object is only borrowed.
JsonResponse* httpRequestUpdate(const char* url, int porta, cJSON* requisicao);

// Take the answer text over (NULL allowed).
JsonResponse* parseJson(char* texto, long httpCode);
HtmlResponse* parseHtml(char* texto, long httpCode);
size_t writeCallback(void* dados, size_t tamanhoElemento, size_t quantidade, void* buffer);

// The text percent-encoded for a URL query (unreserved characters stay as they are),
// as a new heap text released with free_s; NULL on failure.
char* codificarParaUrl(const char* texto);

// Writes one piece of the library's trace as its own trace would ("* ", "< ", "> "),
// drops the transferred data and hides every occurrence of the secret.
void escreverRastro(FILE* destino, int tipo, const char* dados, size_t tamanho, const char* segredo);

// What the last transfer saw, kept for the likely cause of a request that failed:
// the library's result, the system's error, the status, how far it got and the
// server certificate as received. One transfer at a time runs, on the checks' thread.
struct FatosDaTransferencia {
    int codigo;                // the library's result; 0: the transfer went through
    char erro[512];            // its text, with the library's own detail when it gave one
    long erroSistema;          // the system's error number (0: none)
    long httpCode;             // 0: no response
    bool conectou;             // a connection to the server was made
    char host[256];            // as the URL names it
    long porta;
    double segundos;           // how long the transfer took
    long limiteConexao;        // the two time limits in force, in seconds
    long limiteTransferencia;
    char sujeito[512];         // the server certificate's subject and issuer, when one arrived
    char emissor[512];
    char verificacao[256];     // why its chain was refused, when it was
};
const FatosDaTransferencia* ultimaTransferencia();
// For a transfer that ran out of time: 1 when it ran its whole transfer limit, 0 when
// the connection limit (which also covers the TLS handshake) ran out first.
int esgotouTransferencia(const FatosDaTransferencia* fatos);
