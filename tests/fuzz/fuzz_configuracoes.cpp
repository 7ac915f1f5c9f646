// The settings reader: the input is the settings file. The scratch folder beside it
// holds a PEM file and a page, so that a value naming them (relative to the settings
// file) reads a file. Whatever the file holds, the time limits stay whole positive
// numbers, the passphrase is never in a problem's text.
#include "platform/plataforma.h"

#include <string>

#include "apoio_fuzz.h"
#include "settings/configuracoes.h"

static const char* const CHAVES[] = {
    "hostPortal", "hostUpdate", "hostColetorSyslog", "caWebServices", "certificadoClienteUpdate",
    "chaveClienteUpdate", "senhaChaveClienteUpdate", "certificadoCaUpdate", "paginaIntegridadeEsperada",
    "tempoLimiteConexaoSegundos", "tempoLimiteTransferenciaSegundos",
};

static int relatados = 0;
static void relatar(const char* mensagem) {
    if (!mensagem || !*mensagem) violacao("an empty problem was reported");
    relatados++;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* dados, size_t tamanho) {
    prepararFuzz();
    static bool arquivos = false;
    if (!arquivos) {
        arquivos = true;
        static const char pem[] = "-----BEGIN CERTIFICATE-----\nMIIB\n-----END CERTIFICATE-----\n";
        static const char pagina[] = "<html><body>ok</body></html>\n";
        escreverNaPasta("ca.pem", (const uint8_t*)pem, sizeof pem - 1);
        escreverNaPasta("pagina.html", (const uint8_t*)pagina, sizeof pagina - 1);
    }
    std::string caminho = escreverNaPasta("vexdiagnose.json", dados, tamanho);
    setenv("VEXDIAGNOSE_CONFIG", caminho.c_str(), 1);
    relatados = 0;
    iniciarConfiguracoes(pastaFuzz().c_str(), relatar);
    const Configuracoes* c = obterConfiguracoes();
    if (c->tempoLimiteConexaoSegundos < 1 || c->tempoLimiteTransferenciaSegundos < 1)
        violacao("a time limit below one second was kept");
    if (c->paginaIntegridadeEsperada && strlen(c->paginaIntegridadeEsperada) != c->paginaIntegridadeTamanho)
        violacao("the page's size is not its length");
    int problemas = quantidadeProblemasDeConfiguracao();
    if (problemas > relatados) violacao("%d problems kept, %d reported", problemas, relatados);
    // A passphrase long enough not to be met by chance, written once in the file: no
    // other part of the file can bring it into a problem's text.
    const char* senha = c->senhaChaveClienteUpdate;
    std::string arquivo((const char*)dados, tamanho);
    if (senha && (strlen(senha) < 24 || arquivo.find(senha) == std::string::npos || arquivo.find(senha) != arquivo.rfind(senha)))
        senha = nullptr;
    for (int i = 0; i < problemas; i++) {
        const ProblemaDeConfiguracao* p = problemaDeConfiguracao(i);
        if (!p) violacao("problem %d of %d missing", i, problemas);
        if (senha && strstr(p->texto, senha)) violacao("the passphrase is in a problem's text");
    }
    for (const char* chave : CHAVES) chaveDefinida(chave);
    descartarConfiguracoes();
    return 0;
}
