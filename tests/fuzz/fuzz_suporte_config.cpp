// The support program's configuration reader: the input is the id's line, the psk
// line (empty: no --psk) and the bytes of "crypto.txt", read by "config".
#include "platform/plataforma.h"

#include <string>

#include "apoio_fuzz.h"
#include "suporte/suporte.h"

// The next line of the input (without its line feed), the input moved past it.
static std::string linha(const uint8_t** dados, size_t* tamanho) {
    const uint8_t* fim = (const uint8_t*)memchr(*dados, '\n', *tamanho);
    size_t n = fim ? (size_t)(fim - *dados) : *tamanho;
    std::string texto((const char*)*dados, n);
    size_t usados = fim ? n + 1 : n;
    *dados += usados;
    *tamanho -= usados;
    // An argument of a command line ends at its first NUL.
    return texto.substr(0, texto.find('\0'));
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* dados, size_t tamanho) {
    prepararFuzz();
    static FILE* nada = fopen("/dev/null", "w");
    if (!nada) return 0;
    std::string id = linha(&dados, &tamanho);
    std::string psk = linha(&dados, &tamanho);
    std::string caminho = escreverNaPasta("crypto.txt", dados, tamanho);
    char comando[] = "config", opcaoId[] = "--id", opcaoPsk[] = "--psk";
    char* argv[6] = {comando, opcaoId, &id[0]};
    int argc = 3;
    if (!psk.empty()) {
        argv[argc++] = opcaoPsk;
        argv[argc++] = &psk[0];
    }
    argv[argc++] = &caminho[0];
    int codigo = comandoConfig(argc, argv, nada, nada);
    if (codigo < SAIDA_SUCESSO || codigo > SAIDA_DANIFICADO) violacao("\"config\" ended with %d", codigo);
    return 0;
}
