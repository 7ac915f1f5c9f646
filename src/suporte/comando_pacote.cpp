// vexdiagnose-suporte pacote [--json] ZIP
#include "platform/plataforma.h"

#include <cjson/cJSON.h>

#include "suporte/relatorio_pacote.h"
#include "suporte/suporte.h"
#include "suporte/texto_pacote.h"

static void uso(FILE* erros) { fputs("uso: vexdiagnose-suporte pacote [--json] ZIP\n", erros); }
void usoPacote(FILE* destino) { uso(destino); }

// Scanning starts at 1 because argv[0] holds the command's own name. Options and the path may come
// in either order, and a repeated --json changes nothing.
int comandoPacote(int argc, char** argv, FILE* saida, FILE* erros) {
    int json = 0;
    const char* caminho = nullptr;
    for (int i = 1; i < argc; i++) {
        if (strcmp(argv[i], "--json") == 0) {
            json = 1;
        } else if (argv[i][0] == '-' && argv[i][1] != '\0') {
            relatarErro(erros, "opção desconhecida: %s", argv[i]);
            uso(erros);
            return SAIDA_USO;
        } else if (caminho) {
            relatarErro(erros, "um pacote só: %s", argv[i]);
            return SAIDA_USO;
        } else {
            // A lone "-" ends up here too, since the option test above wants a second character,
            // so it is taken as a path.
            caminho = argv[i];
        }
    }
    if (!caminho) {
        uso(erros);
        return SAIDA_USO;
    }
    char motivo[1024];
    int danificado = 0;
    cJSON* relatorio = relatorioDoPacote(caminho, motivo, sizeof motivo, &danificado);
    // motivo is read just on this null return; danificado is separate and matters when a report
    // did come back.
    if (!relatorio) {
        relatarErro(erros, "%s: %s", caminho, motivo);
        return SAIDA_FALHA;
    }
    if (json) {
        char* impresso = cJSON_Print(relatorio);
        if (!impresso) {
            cJSON_Delete(relatorio);
            relatarErro(erros, "sem memória para escrever o relatório");
            return SAIDA_FALHA;
        }
        fputs(impresso, saida);
        fputc('\n', saida);
        cJSON_free(impresso);
    } else {
        escreverRelatorioTexto(relatorio, saida);
    }
    fflush(saida);
    cJSON_Delete(relatorio);
    // Checked after the report is written, so a damaged bundle still gives its full report on
    // saida, with the notice on erros and its own exit code.
    if (danificado) {
        relatarErro(erros, "%s: o pacote tem problemas: parte dele falta, está truncada, não pôde ser lida ou se "
                           "contradiz (veja \"problemas\")", caminho);
        return SAIDA_DANIFICADO;
    }
    return SAIDA_SUCESSO;
}
