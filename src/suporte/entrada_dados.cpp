#include "platform/plataforma.h"

#include "client/desembaralhamento.h"
#include "log/log.h"
#include "suporte/entrada_dados.h"

// The bytes a scrambled entry is made of: the logger writes nothing but digits, minus
// signs and "/".
static const struct TabelaDoEmbaralhado {
    bool valido[256];
    TabelaDoEmbaralhado() : valido() {
        for (int c = '0'; c <= '9'; c++) valido[c] = true;
        valido[(unsigned char)'-'] = valido[(unsigned char)'/'] = true;
    }
} tabelaDoEmbaralhado;

long desembaralharEntrada(const char* linha, size_t tamanho, char* plano) {
    // Anything else is not a data-log line, even where the reader of numbers would skip it.
    const unsigned char* bytes = (const unsigned char*)linha;
    bool valida = true;
    for (size_t i = 0; i < tamanho; i++) valida &= tabelaDoEmbaralhado.valido[bytes[i]];
    if (!valida) return -1;
    EstadoCampos estado;
    size_t n = desembaralharCampos(linha, tamanho, CHAVE_EMBARALHAMENTO_LOG, plano, TAMANHO_MAXIMO_ENTRADA, &estado);
    if (estado != CAMPOS_COMPLETOS || n == 0) return -1;
    return (long)n;
}

int nivelPorNome(const char* texto, size_t tamanho) {
    if (tamanho == 1 && texto[0] >= '0' && texto[0] <= '4') return texto[0] - '0';
    for (int nivel = 0; nivel < 5; nivel++) {
        const char* nome = nomesNiveis[nivel];
        if (strlen(nome) != tamanho) continue;
        size_t i = 0;
        while (i < tamanho && (texto[i] == nome[i] || texto[i] == nome[i] - 'A' + 'a')) i++;
        if (i == tamanho) return nivel;
    }
    return -1;
}

static const char* procurar(const char* inicio, const char* fim, const char* trecho) {
    size_t n = strlen(trecho);
    for (const char* p = inicio; p + n <= fim; p++) {
        p = (const char*)memchr(p, trecho[0], (size_t)(fim - p));
        if (!p || p + n > fim) return nullptr;
        if (memcmp(p, trecho, n) == 0) return p;
    }
    return nullptr;
}

int analisarEntrada(const char* plano, size_t tamanho, EntradaDados* e) {
    if (tamanho == 0 || plano[tamanho - 1] != '\n') return 0;
    const char* fim = plano + tamanho - 1;
    // The time: "Dec 19 05:35:49", or what the logger writes when it has none.
    const char* colchete = procurar(plano, fim, " [");
    if (!colchete || colchete == plano || colchete - plano > 20) return 0;
    e->hora = plano;
    e->tamanhoHora = (size_t)(colchete - plano);
    const char* nivel = colchete + 2;
    const char* fimNivel = procurar(nivel, fim, "] ");
    if (!fimNivel || fimNivel == nivel) return 0;
    for (const char* p = nivel; p < fimNivel; p++)
        if (!((*p >= 'A' && *p <= 'Z') || *p == '?')) return 0;
    e->nomeNivel = nivel;
    e->tamanhoNivel = (size_t)(fimNivel - nivel);
    e->nivel = nivelPorNome(nivel, e->tamanhoNivel);
    const char* funcao = fimNivel + 2;
    const char* fimFuncao = procurar(funcao, fim, "() - Linha ");
    if (!fimFuncao) return 0;
    e->funcao = funcao;
    e->tamanhoFuncao = (size_t)(fimFuncao - funcao);
    const char* p = fimFuncao + strlen("() - Linha ");
    int negativo = 0;
    if (p < fim && *p == '-') negativo = *p++ == '-';
    if (p >= fim || *p < '0' || *p > '9') return 0;
    long long numero = 0;
    for (; p < fim && *p >= '0' && *p <= '9'; p++)
        if (numero < 100000000000LL) numero = numero * 10 + (*p - '0');
    if (numero > 2147483647LL) return 0;
    e->linha = (int)(negativo ? -numero : numero);
    if (fim - p < 3 || memcmp(p, " # ", 3) != 0) return 0;
    e->mensagem = p + 3;
    e->tamanhoMensagem = (size_t)(fim - e->mensagem);
    return 1;
}
