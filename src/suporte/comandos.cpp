/*
 * Picks the command named by the first argument from a static table and runs it, passing back its
 * exit code. The version and help words are tested before the table is searched, and a help flag
 * among a command's arguments prints that command's usage instead of running it. Usage that was
 * asked for goes to saida, while usage shown because of a mistake goes to erros with SAIDA_USO.
 */
#include "platform/plataforma.h"

#include "log/versao.h"
#include "suporte/suporte.h"

struct Comando {
    const char* nome;
    int (*executar)(int argc, char** argv, FILE* saida, FILE* erros);
    void (*uso)(FILE* destino);
};

// A new row is enough for both running a command and its help, but the general text in uso is
// written by hand and needs its own line.
static const Comando comandos[] = {
    {"dados", comandoDados, usoDados},
    {"pacote", comandoPacote, usoPacote},
    {"config", comandoConfig, usoConfig},
};

static void uso(FILE* destino) {
    fputs("uso: vexdiagnose-suporte COMANDO ...\n"
          "  dados [--nivel NIVEIS] [--funcao NOMES] ARQUIVO   o log de dados em texto, uma entrada por linha\n"
          "  pacote [--json] ZIP                               o relatório de um pacote de suporte\n"
          "  config --id N [--psk VALOR] [ARQUIVO]             a configuração (crypto.txt) decifrada; a forma da psk\n"
          "  help [COMANDO]                                    este texto, ou o uso do comando (também COMANDO --help)\n"
          "  --version                                         o nome e a versão do programa\n"
          "códigos de saída: 0 sucesso, 1 arquivo ilegível ou que não é o que deveria, 2 uso errado,\n"
          "  3 lido mas com partes danificadas, ausentes ou contraditórias, ou um zip truncado\n",
          destino);
}

// The match is exact, case included. The pointer leads into the static table, so it stays valid
// and nobody frees it.
static const Comando* procurarComando(const char* nome) {
    for (const Comando& c : comandos)
        if (strcmp(c.nome, nome) == 0) return &c;
    return nullptr;
}

static int pedeAjuda(const char* argumento) { return strcmp(argumento, "--help") == 0 || strcmp(argumento, "-h") == 0; }

static int comandoDesconhecido(const char* nome, FILE* erros) {
    relatarErro(erros, "comando desconhecido: %s", nome);
    uso(erros);
    return SAIDA_USO;
}

// "help [COMANDO]" and its other names: what was asked for goes to saida.
static int ajuda(int argc, char** argv, FILE* saida, FILE* erros) {
    // The help word alone makes argc 2; with a command name it is 3, and argv[2] is that name.
    if (argc == 2) {
        uso(saida);
        return SAIDA_SUCESSO;
    }
    if (argc > 3) {
        relatarErro(erros, "um comando só: %s", argv[3]);
        uso(erros);
        return SAIDA_USO;
    }
    const Comando* comando = procurarComando(argv[2]);
    if (!comando) return comandoDesconhecido(argv[2], erros);
    comando->uso(saida);
    return SAIDA_SUCESSO;
}

int executarSuporte(int argc, char** argv, FILE* saida, FILE* erros) {
    if (argc < 2) {
        uso(erros);
        return SAIDA_USO;
    }
    const char* primeiro = argv[1];
    if (strcmp(primeiro, "--version") == 0) {
        if (argc > 2) {
            relatarErro(erros, "--version não leva argumentos: %s", argv[2]);
            return SAIDA_USO;
        }
        fprintf(saida, "vexdiagnose-suporte %s\n", VERSAO_VEXDIAGNOSE);
        return SAIDA_SUCESSO;
    }
    if (pedeAjuda(primeiro) || strcmp(primeiro, "help") == 0 || strcmp(primeiro, "ajuda") == 0)
        return ajuda(argc, argv, saida, erros);
    const Comando* comando = procurarComando(primeiro);
    if (!comando) return comandoDesconhecido(primeiro, erros);
    // Asked for anywhere among the command's arguments, the usage wins over the rest.
    for (int i = 2; i < argc; i++) {
        // This holds even where an option's value would stand: "config --id -h" prints the usage
        // of config.
        if (pedeAjuda(argv[i])) {
            comando->uso(saida);
            return SAIDA_SUCESSO;
        }
    }
    // Shifted by one, so the command sees its own name as argv[0] and its arguments from 1:
    // "pacote --json a.zip" arrives with argc 3.
    return comando->executar(argc - 1, argv + 1, saida, erros);
}
