/*
 * Pulls lines from the reader, unscrambles and parses each one, and hands it to the entry or the
 * damaged-line callback while keeping the counts. Blank lines are skipped uncounted, and either
 * callback may be null.
 */
#include "platform/plataforma.h"

#include "log/memoria.h"
#include "suporte/leitura_dados.h"

static int soEspacos(const char* linha, size_t tamanho) {
    for (size_t i = 0; i < tamanho; i++)
        if (linha[i] != ' ' && linha[i] != '\t' && linha[i] != '\r') return 0;
    return 1;
}

int lerLogDados(LeitorLinhas* leitor, VisitarEntrada entrada, VisitarDanificada danificada, void* contexto,
                ContagemDados* contagem) {
    memset(contagem, 0, sizeof *contagem);
    char* plano = (char*)logME(TAMANHO_MAXIMO_ENTRADA);
    if (!plano) return 0;
    const char* linha;
    size_t tamanho;
    while (proximaLinha(leitor, &linha, &tamanho)) {
        if (soEspacos(linha, tamanho)) continue;
        long n = desembaralharEntrada(linha, tamanho, plano);
        EntradaDados e;
        // The pointers in e lead into plano, which the next line overwrites, so a callback must
        // copy what it keeps.
        if (n > 0 && analisarEntrada(plano, (size_t)n, &e)) {
            contagem->entradas++;
            // An unknown level name is -1: counted in entradas, but in no porNivel slot.
            if (e.nivel >= 0) contagem->porNivel[e.nivel]++;
            if (entrada) entrada(&e, contexto);
            continue;
        }
        contagem->danificadas++;
        if (danificada) danificada(leitor->numero, contexto);
        if (contagem->entradas == 0 && contagem->danificadas >= LINHAS_ATE_DESISTIR) {
            contagem->desistiu = 1;
            break;
        }
    }
    free_s(plano);
    return 1;
}
