// The support program's bundle reader: the input is the support zip, reported by
// "pacote" as text or, for inputs of odd length, as JSON.
#include "platform/plataforma.h"

#include <string>

#include "apoio_fuzz.h"
#include "suporte/suporte.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* dados, size_t tamanho) {
    prepararFuzz();
    static FILE* nada = fopen("/dev/null", "w");
    if (!nada) return 0;
    std::string caminho = escreverNaPasta("vxe-123456.zip", dados, tamanho);
    char comando[] = "pacote", json[] = "--json";
    char* argv[3] = {comando};
    int argc = 1;
    if (tamanho & 1) argv[argc++] = json;
    argv[argc++] = &caminho[0];
    int codigo = comandoPacote(argc, argv, nada, nada);
    if (codigo != SAIDA_SUCESSO && codigo != SAIDA_FALHA && codigo != SAIDA_DANIFICADO)
        violacao("\"pacote\" ended with %d", codigo);
    return 0;
}
