// The client's configuration: the input is a TLS id line and the bytes of "crypto.txt".
// The plain-text parser reads the bytes as they are; the descrambling's first stage
// takes them with the id; then the whole way the checks take: the id from the
// registry, "crypto.txt" from the installation folder, descrambled and parsed, with the
// process-wide caches forgotten after each input.
#include "platform/plataforma.h"

#include <sys/stat.h>

#include <cctype>
#include <string>

#include "apoio_fuzz.h"
#include "client/configuracao_cliente.h"
#include "client/desembaralhamento.h"
#include "log/memoria.h"
#include "probes/registro.h"

static std::string pastaInstalacao;

static void conferirConfiguracao(const ConnectConfig* c) {
    if (c->count < 0 || c->count > MAX_CONNECT) violacao("connect count %d out of range", (int)c->count);
    for (int i = 0; i < c->count; i++)
        if (!c->connect[i]) violacao("connect line %d counted but not kept", i);
    // The output file is read from the client's folder: nothing that leaves it.
    const char* s = c->outPutFile;
    if (s && (s[0] == '/' || s[0] == '\\' || (isalpha((unsigned char)s[0]) && s[1] == ':'))) violacao("output \"%s\" leaves the folder", s);
}

static void liberarConfiguracao(ConnectConfig* c) {
    for (int i = 0; i < c->count; i++) free_s(c->connect[i]);
    if (c->outPutFile) free_s(c->outPutFile);
}

// The registry file that gives the id, in the form `reg export` writes (UTF-8 here).
static void escreverRegistro(const std::string& id) {
    std::string texto = "Windows Registry Editor Version 5.00\r\n\r\n"
                        "[HKEY_LOCAL_MACHINE\\SOFTWARE\\WOW6432Node\\Norvane\\DEZAVEVUZ]\r\n\"id\"=\"";
    for (char c : id) {
        if (c == '\\' || c == '"') texto += '\\';
        texto += c;
    }
    texto += "\"\r\n";
    static int vez = 0;
    vez ^= 1;
    std::string caminho = escreverNaPasta(vez ? "a.reg" : "b.reg", (const uint8_t*)texto.data(), texto.size());
    setenv("VEXDIAGNOSE_REGISTRY", caminho.c_str(), 1);
}

static void prepararPastas() {
    if (!pastaInstalacao.empty()) return;
    std::string programas = pastaFuzz() + "/Programas";
    pastaInstalacao = programas + "/Norvane/DEZAVEVUZ";
    mkdir(programas.c_str(), 0755);
    mkdir((programas + "/Norvane").c_str(), 0755);
    mkdir(pastaInstalacao.c_str(), 0755);
    setenv("PROGRAMFILES(X86)", programas.c_str(), 1);
    setenv("PROGRAMFILES", programas.c_str(), 1);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* dados, size_t tamanho) {
    prepararFuzz();
    prepararPastas();
    const uint8_t* fimId = (const uint8_t*)memchr(dados, '\n', tamanho);
    size_t tamanhoId = fimId ? (size_t)(fimId - dados) : 0;
    std::string id((const char*)dados, tamanhoId);
    // An id of the registry is text: it ends at its first NUL, line ends are none of it.
    id = id.substr(0, id.find('\0'));
    if (id.find('\r') != std::string::npos) id = id.substr(0, id.find('\r'));
    const uint8_t* crypto = fimId ? fimId + 1 : dados;
    size_t tamanhoCrypto = tamanho - (size_t)(crypto - dados);

    // The parser on the bytes as plain text, which it must leave as they were.
    char* texto = textoDaEntrada(crypto, tamanhoCrypto);
    std::string antes(texto);
    ConnectConfig config;
    memset(&config, 0, sizeof config);
    parseConnectConfig(texto, &config);
    if (antes != texto) violacao("the parser changed the text it read");
    conferirConfiguracao(&config);
    liberarConfiguracao(&config);
    configuracaoPlausivel(texto);
    free_s(texto);

    // The first stage alone, into an output too small for the longest inputs.
    int32_t chave = idTlsComoInteiro(id.c_str());
    char saida[4096];
    EstadoCampos estado = CAMPOS_COMPLETOS;
    size_t escritos = desembaralharCampos((const char*)crypto, tamanhoCrypto, chave, saida, sizeof saida, &estado);
    if (escritos > sizeof saida) violacao("the first stage wrote %zu bytes into %zu", escritos, sizeof saida);
    if (chave < 1 && estado != CAMPOS_CHAVE_INVALIDA) violacao("a key below 1 was taken");

    // The whole way, through the registry and the installation folder.
    escreverRegistro(id);
    escreverNaPasta("Programas/Norvane/DEZAVEVUZ/crypto.txt", crypto, tamanhoCrypto);
    esquecerIdTls();
    esquecerTextoDecodificado();
    esquecerConConfig();
    ConnectConfig* lida = getConnectConfig();
    if (lida) {
        conferirConfiguracao(lida);
        if (!lida->outPutFile) violacao("a configuration without output was kept");
    }
    esquecerConConfig();
    esquecerTextoDecodificado();
    esquecerIdTls();
    return 0;
}
