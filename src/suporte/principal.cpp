#include "platform/plataforma.h"

#include "log/log.h"
#include "log/utf16.h"
#include "suporte/suporte.h"

// What the product's own functions report while the support program uses them: their
// warnings and errors explain a refusal, the rest is their usual trace.
static void relatarDaBiblioteca(int nivel, const char* funcao, int linha, const char* mensagem) {
    (void)linha;
    if (nivel != NIVEL_WARNING && nivel != NIVEL_ERROR) return;
    fprintf(stderr, "vexdiagnose-suporte: %s de %s(): %s\n", nivel == NIVEL_ERROR ? "erro" : "aviso", funcao, mensagem);
}

static char saidaBufferizada[1 << 20];

static int iniciarSuporte() {
    // Nothing of this program goes into a logs folder where the support desk runs it.
    desviarLogsDeArquivo(relatarDaBiblioteca);
    setvbuf(stdout, saidaBufferizada, _IOFBF, sizeof saidaBufferizada);
    int argc = 0;
    char** argv = argumentosDoProcessoUtf8(&argc);
    // Kept where the product keeps its own command line, until the process ends.
    argumentosUtf8 = argv;
    if (!argv) {
        fputs("vexdiagnose-suporte: sem memória para os argumentos\n", stderr);
        return SAIDA_FALHA;
    }
    int codigo = executarSuporte(argc, argv, stdout, stderr);
    fflush(stdout);
    return codigo;
}

PLAT_PONTO_DE_ENTRADA_CONSOLE(iniciarSuporte)
