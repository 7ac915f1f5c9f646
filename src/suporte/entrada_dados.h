// One entry of the data log: its scrambled line back in plain text, and the plain line
// taken apart ("%s [%s] %s() - Linha %i # %s\n").
#pragma once

#include <cstddef>
#include <cstdint>

// A plain entry is at most 4094 bytes; a line with more fields than this is damaged.
constexpr size_t TAMANHO_MAXIMO_ENTRADA = 50000;

struct EntradaDados {
    const char* hora;
    size_t tamanhoHora;
    int nivel;  // index into nomesNiveis, -1 for a name that is none of them
    const char* nomeNivel;
    size_t tamanhoNivel;
    const char* funcao;
    size_t tamanhoFuncao;
    int linha;
    const char* mensagem;  // without the entry's final line feed
    size_t tamanhoMensagem;
};

// The plain bytes of one scrambled line (without its line end) into plano, which holds
// TAMANHO_MAXIMO_ENTRADA bytes. Returns their count, or -1 when the line is not
// "/"-separated numbers that all make a byte.
long desembaralharEntrada(const char* linha, size_t tamanho, char* plano);
// 1 when the plain text has the line form (its final line feed included), filling e
// with pointers into it.
int analisarEntrada(const char* plano, size_t tamanho, EntradaDados* e);
// The level named by texto (a name of nomesNiveis in any case, or its number), or -1.
int nivelPorNome(const char* texto, size_t tamanho);
