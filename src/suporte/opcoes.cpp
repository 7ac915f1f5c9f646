/*
 * Prints errors under the program's name and reads an option's value from after "=" or from the
 * next argument, moving the caller's index onto it.
 */
#include "platform/plataforma.h"

#include "suporte/opcoes.h"
#include "suporte/suporte.h"

void relatarErro(FILE* erros, const char* formato, ...) {
    va_list args;
    va_start(args, formato);
    fputs("vexdiagnose-suporte: ", erros);
    vfprintf(erros, formato, args);
    fputc('\n', erros);
    va_end(args);
}

int lerOpcao(int argc, char** argv, int* i, const char* nome, const char** valor, FILE* erros) {
    const char* argumento = argv[*i];
    size_t n = strlen(nome);
    if (strncmp(argumento, nome, n) != 0) return 0;
    if (argumento[n] == '=') {
        *valor = argumento + n + 1;
        return 1;
    }
    // A longer name with the same start, such as "--idade" for "--id", is another argument.
    if (argumento[n] != '\0') return 0;
    if (*i + 1 >= argc) {
        relatarErro(erros, "a opção %s precisa de um valor", nome);
        return -1;
    }
    *valor = argv[++*i];
    return 1;
}
