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
