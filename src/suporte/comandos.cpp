#include "platform/plataforma.h"

#include "suporte/suporte.h"

static void uso(FILE* erros) {
    fputs("uso: vexdiagnose-suporte COMANDO ...\n"
          "  dados [--nivel NIVEIS] [--funcao NOMES] ARQUIVO   o log de dados em texto, uma entrada por linha\n"
          "  pacote [--json] ZIP                               o relatório de um pacote de suporte\n"
          "  config --id N [--psk VALOR] [ARQUIVO]             a configuração (crypto.txt) decifrada; a forma da psk\n"
          "códigos de saída: 0 sucesso, 1 arquivo ilegível ou que não é o que deveria, 2 uso errado,\n"
          "  3 lido mas com partes danificadas\n",
          erros);
}

int executarSuporte(int argc, char** argv, FILE* saida, FILE* erros) {
    if (argc < 2) {
        uso(erros);
        return SAIDA_USO;
    }
    const char* comando = argv[1];
    if (strcmp(comando, "dados") == 0) return comandoDados(argc - 1, argv + 1, saida, erros);
    if (strcmp(comando, "pacote") == 0) return comandoPacote(argc - 1, argv + 1, saida, erros);
    if (strcmp(comando, "config") == 0) return comandoConfig(argc - 1, argv + 1, saida, erros);
    if (strcmp(comando, "--help") == 0 || strcmp(comando, "-h") == 0 || strcmp(comando, "ajuda") == 0) {
        uso(saida);
        return SAIDA_SUCESSO;
    }
    relatarErro(erros, "comando desconhecido: %s", comando);
    uso(erros);
    return SAIDA_USO;
}
