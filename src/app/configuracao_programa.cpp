#include "platform/plataforma.h"

#include "app/configuracao_programa.h"
#include "log/log.h"
#include "log/textos.h"
#include "settings/configuracoes.h"

static void relatarProblemaDeConfiguracao(const char* mensagem) {
    logData(NIVEL_ERROR, "prepararConfiguracoes", 8, "%s", mensagem);
}

void prepararConfiguracoes() {
    // The folder of the running file itself: argv[0] may be a bare name or a link.
    char caminho[4096];
    platCaminhoDoPrograma(caminho, sizeof caminho);
    caminho[tamanhoDaPasta(caminho)] = '\0';
    iniciarConfiguracoes(caminho, relatarProblemaDeConfiguracao);
}
