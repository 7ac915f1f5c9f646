// The support program's data-log reader: the input is the data log, read by "dados"
// as the support desk runs it; the first byte picks the filters.
#include "platform/plataforma.h"

#include <string>

#include "apoio_fuzz.h"
#include "suporte/suporte.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* dados, size_t tamanho) {
    prepararFuzz();
    static FILE* nada = fopen("/dev/null", "w");
    if (!nada || tamanho < 1) return 0;
    std::string caminho = escreverNaPasta("vexdiagnose.data", dados + 1, tamanho - 1);
    char comando[] = "dados", nivel[] = "--nivel", niveis[] = "ERROR,warning,4", funcao[] = "--funcao",
         funcoes[] = "getChaveDeRegistro,parseJson";
    char* argv[6] = {comando};
    int argc = 1;
    if (dados[0] & 1) {
        argv[argc++] = nivel;
        argv[argc++] = niveis;
    }
    if (dados[0] & 2) {
        argv[argc++] = funcao;
        argv[argc++] = funcoes;
    }
    argv[argc++] = &caminho[0];
    int codigo = comandoDados(argc, argv, nada, nada);
    if (codigo != SAIDA_SUCESSO && codigo != SAIDA_FALHA && codigo != SAIDA_DANIFICADO)
        violacao("\"dados\" ended with %d", codigo);
    return 0;
}
