// The integrity page's check: the page the portal serves (from a small HTTP server on
// loopback) against the expected one. The first byte picks the expected page: even,
// the page shipped with the program, and the rest is the page served; odd, the next
// byte counts the bytes of the expected page that follow, and what is left is served.
// Whatever the bytes, the check passes exactly when the two pages are equal byte for
// byte, and a failure has a cause whose text and evidence are each one line of UTF-8.
#include "platform/plataforma.h"

#include <string>

#include "apoio_fuzz.h"
#include "platform/plat_texto.h"
#include "resultados/resultados.h"
#include "settings/configuracoes.h"
#include "web/verificacoes_web.h"

static int porta = 0;
static std::string paginaEnviada;

// A text of one line for the data log: valid UTF-8, no line feed nor carriage return.
static void conferirLinha(const char* nome, const char* texto) {
    if (!texto) return;
    size_t n = strlen(texto);
    for (size_t i = 0; i < n;) {
        unsigned char c = (unsigned char)texto[i];
        if (c == '\n' || c == '\r') violacao("the %s breaks its line at byte %zu: %s", nome, i, texto);
        int k = c < 0x80 ? 1 : platSequenciaUtf8((const unsigned char*)texto + i, n - i, nullptr);
        if (k == 0) violacao("the %s is no UTF-8 at byte %zu: %s", nome, i, texto);
        i += (size_t)k;
    }
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    prepararFuzz();
    FILE* f = fopen(VEX_PAGINA_ENVIADA, "rb");
    if (!f) violacao("the shipped page %s cannot be read", VEX_PAGINA_ENVIADA);
    char bloco[4096];
    size_t n;
    while ((n = fread(bloco, 1, sizeof bloco, f)) > 0) paginaEnviada.append(bloco, n);
    fclose(f);
    static const char configuracoes[] =
        "{\"paginaIntegridadeEsperada\": \"esperada.html\", \"tempoLimiteConexaoSegundos\": \"5\","
        " \"tempoLimiteTransferenciaSegundos\": \"10\"}";
    std::string caminho = escreverNaPasta("vexdiagnose.json", (const uint8_t*)configuracoes, sizeof configuracoes - 1);
    setenv("VEXDIAGNOSE_CONFIG", caminho.c_str(), 1);
    porta = iniciarServidorDeRespostas("text/html; charset=utf-8");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* dados, size_t tamanho) {
    if (tamanho < 1) return 0;
    std::string esperada;
    size_t inicio = 1;
    if (dados[0] & 1) {
        if (tamanho < 2) return 0;
        size_t k = dados[1] < tamanho - 2 ? dados[1] : tamanho - 2;
        esperada.assign((const char*)dados + 2, k);
        inicio = 2 + k;
    } else {
        esperada = paginaEnviada;
    }
    std::string servida((const char*)dados + inicio, tamanho - inicio);
    escreverNaPasta("esperada.html", (const uint8_t*)esperada.data(), esperada.size());
    iniciarConfiguracoes(pastaFuzz().c_str(), nullptr);
    definirCorpoDaResposta((const uint8_t*)servida.data(), servida.size());

    char url[64];
    snprintf(url, sizeof url, "http://127.0.0.1:%d/installer_integrity_ckeck.html", porta);
    StructRequisicao requisicao = {url, 0, nullptr};
    StructDeValidacao descritor = {TIPO_REQUISICAO_WEB, &requisicao, validarHtml};
    StructDeResultadoValidacao* resultado = validarHtml(descritor);
    if (!resultado) violacao("no outcome");
    // The settings refuse an expected page with a NUL, and none beside the program
    // takes its place: nothing then passes.
    bool lida = esperada.find('\0') == std::string::npos;
    bool igual = lida && servida == esperada;
    if ((resultado->valido == 1) != igual)
        violacao("the check %s a page of %zu bytes against an expected one of %zu that it %s",
                 resultado->valido == 1 ? "passed" : "failed", servida.size(), esperada.size(),
                 igual ? "equals" : "differs from");
    if (!igual) {
        if (!resultado->causa || !resultado->textoCausa) violacao("a changed page without a cause");
        conferirLinha("cause", resultado->textoCausa);
        conferirLinha("evidence", resultado->evidenciaCausa);
    }
    limparArraysGlobais();
    return 0;
}
