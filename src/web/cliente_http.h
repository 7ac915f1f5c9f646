// The HTTP client: one complete transfer per call, the answer as a small heap record
// that also carries what the transfer saw, for the likely cause of a failure.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

struct cJSON;

// The body gathered during one transfer; memory is always NUL-terminated. A body that
// would pass limite bytes is refused (0: no bound).
struct ResponseBuffer {
    char* memory;
    size_t size;
    size_t limite;
};

// The bounds of a body: a JSON answer is under a hundred bytes, and its parsed tree
// may take forty times its text ("[0,0,...]": some 40 MB for 1 MiB on 64 bits, less
// on 32), so a bound of a few MB would let a peer take the run past 64 MB; 1 MiB does not.
// The integrity page may pass the expected page's size by this margin: a proxy's
// block page or an injected script fits in it whole, an endless stream does not.
constexpr size_t LIMITE_CORPO_JSON = 1024 * 1024;
constexpr size_t MARGEM_CORPO_PAGINA = 1024 * 1024;

// What one transfer saw: the library's result, the system's error, the status, how
// far it got, the answer's headers and the server certificate as received.
struct FatosDaTransferencia {
    int codigo;                // the library's result; 0: the transfer went through
    char erro[512];            // its text, with the library's own detail when it gave one
    long erroSistema;          // the system's error number (0: none)
    long httpCode;             // 0: no response
    bool conectou;             // the TCP connection was made (to the proxy, when one is used)
    bool tlsConcluido;         // the TLS handshake finished (HTTPS only)
    char host[256];            // as the URL names it
    char endereco[64];         // the address the connection went to, or last tried
    long porta;
    double segundos;           // how long the transfer took
    long limiteConexao;        // the two time limits in force, in seconds
    long limiteTransferencia;
    uint64_t bytesRecebidos;   // body bytes as they arrived, before any decoding
    // The body's bound in force, and whether it stopped the transfer (the library's
    // result is then its write error) with bytesRecebidos read by then.
    uint64_t limiteDoCorpo;
    bool paradoPeloLimite;
    // The body's first bytes as they arrived (NULs too, and a NUL after them): a
    // server's error page, an answer that does not read.
    char inicioDoCorpo[256];
    size_t tamanhoInicio;
    int64_t tamanhoAnunciado;  // the answer's Content-Length; -1: none
    char tipoConteudo[128];    // the answer's Content-Type
    char codificacao[64];      // its Content-Encoding
    char destino[512];         // where a redirect sends the request (Location)
    char dataHttp[64];         // the server's Date header
    // The proxy the library took from the environment (https_proxy, http_proxy, ...),
    // the variable it came from, and its answer to the tunnel's CONNECT (0: none).
    char proxy[256];
    char variavelProxy[32];
    long statusProxy;
    // The server certificate as it arrived (the first one), whether or not its chain
    // is accepted; 0 in the dates: none seen.
    char sujeito[512];
    char emissor[512];
    int64_t validoDesde;       // its validity, seconds since 1970 (UTC)
    int64_t validoAte;
    int certificadosRecebidos; // how many certificates the server sent
    char chaveDoEmissor[64];   // its authority key identifier in hex ("": none)
    // The first refusal of the chain: its text, code and depth (0: the server's own
    // certificate), and the certificate it was about.
    char verificacao[256];
    int erroVerificacao;       // 0: no refusal
    int profundidadeErro;
    char sujeitoDoErro[512];
    int64_t erroValidoDesde;
    int64_t erroValidoAte;
    char alerta[128];          // the TLS alert the server ended with, when it sent one
};

// json: the parsed answer or NULL; httpCode: 0 when no response arrived.
struct JsonResponse {
    cJSON* json;
    long httpCode;
    FatosDaTransferencia fatos;
};

// html: the page as received, NUL-terminated; tamanho counts every byte, NULs included.
struct HtmlResponse {
    char* html;
    size_t tamanho;
    long httpCode;
    FatosDaTransferencia fatos;
};

// A GET whose answer is parsed as JSON.
JsonResponse* httpRequest(const char* url);
// A GET whose answer is kept as it came.
HtmlResponse* httpRequestHtml(const char* url);
// A POST of the request object as the form field "data" over mutual TLS 1.3;
// porta 0 keeps the URL's own port. The object is only borrowed.
JsonResponse* httpRequestUpdate(const char* url, int porta, cJSON* requisicao);

// Take the answer text over (NULL allowed). The facts start blank.
JsonResponse* parseJson(char* texto, long httpCode);
HtmlResponse* parseHtml(char* texto, long httpCode);
// The same for a page of tamanho bytes that may hold NULs.
HtmlResponse* parseHtmlComTamanho(char* texto, size_t tamanho, long httpCode);
size_t writeCallback(void* dados, size_t tamanhoElemento, size_t quantidade, void* buffer);

// The text percent-encoded for a URL query (unreserved characters stay as they are),
// as a new heap text released with free_s; NULL on failure.
char* codificarParaUrl(const char* texto);

// Writes one piece of the library's trace as its own trace would ("* ", "< ", "> "),
// drops the transferred data and hides every occurrence of the secret.
void escreverRastro(FILE* destino, int tipo, const char* dados, size_t tamanho, const char* segredo);

// For a transfer that ran out of time: 1 when it ran its whole transfer limit, 0 when
// the connection limit (which also covers the TLS handshake) ran out first.
int esgotouTransferencia(const FatosDaTransferencia* fatos);
