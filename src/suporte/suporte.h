// The support desk's program: reads what a PDV's run leaves behind (the data log, the
// support bundle, the client's scrambled configuration) without writing anything.
#pragma once

#include <cstdio>

// Exit codes, so that a script can tell success from failure.
constexpr int SAIDA_SUCESSO = 0;
// The file could not be read or is not what it should be (not a zip, not a data log,
// a wrong id, a key of the wrong form).
constexpr int SAIDA_FALHA = 1;
// The command line is wrong.
constexpr int SAIDA_USO = 2;
// Read and shown, but part of it was damaged.
constexpr int SAIDA_DANIFICADO = 3;

// argv[0] is the command's own name ("dados", "pacote", "config").
int comandoDados(int argc, char** argv, FILE* saida, FILE* erros);
int comandoPacote(int argc, char** argv, FILE* saida, FILE* erros);
int comandoConfig(int argc, char** argv, FILE* saida, FILE* erros);
// Each command's usage: on saida when asked for, on erros after a wrong command line.
void usoDados(FILE* destino);
void usoPacote(FILE* destino);
void usoConfig(FILE* destino);
// The whole command line, argv[0] being the program: "--version", "help [COMANDO]" or
// a command with its arguments ("COMANDO --help" for its usage).
int executarSuporte(int argc, char** argv, FILE* saida, FILE* erros);

// Prints "vexdiagnose-suporte: " and the message on erros.
void relatarErro(FILE* erros, const char* formato, ...) PLAT_FORMATO_PRINTF(2, 3);
