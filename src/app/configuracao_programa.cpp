#include "platform/plataforma.h"

#include "app/configuracao_programa.h"
#include "log/log.h"
#include "settings/configuracoes.h"

static void relatarProblemaDeConfiguracao(const char* mensagem) {
    logData(NIVEL_ERROR, "prepararConfiguracoes", 8, "%s", mensagem);
}

void prepararConfiguracoes() {
    // The folder of the running file itself: argv[0] may be a bare name or a link.
    char caminho[4096];
    size_t tamanho = platCaminhoDoPrograma(caminho, sizeof caminho);
    size_t fim = 0;
    for (size_t i = 0; i < tamanho; i++)
        if (caminho[i] == '/' || caminho[i] == '\\') fim = i + 1;
    caminho[fim] = '\0';
    iniciarConfiguracoes(caminho, relatarProblemaDeConfiguracao);
}
