// vexdiagnose-suporte dados [--nivel NIVEIS] [--funcao NOMES] ARQUIVO (or - for standard input)
#include "platform/plataforma.h"

#include "log/memoria.h"
#include "suporte/leitura_dados.h"
#include "suporte/opcoes.h"
#include "suporte/saida_texto.h"
#include "suporte/suporte.h"

// Damaged lines named one by one before only their count is given.
static const int64_t DANIFICADAS_NOMEADAS = 5;
// What the messages call standard input, given as the file "-".
static const char* const NOME_ENTRADA_PADRAO = "(entrada padrão)";

struct Trecho {
    const char* texto;
    size_t tamanho;
};

struct FiltroDados {
    unsigned niveis;  // one bit per level; 0 keeps every level
    Trecho* funcoes;
    int quantidadeFuncoes;
    int capacidadeFuncoes;
};

struct LeituraDoComando {
    FiltroDados* filtro;
    FILE* saida;
    FILE* erros;
    const char* arquivo;
    int64_t nomeadas;
};

static int acrescentarFuncao(FiltroDados* filtro, const char* texto, size_t tamanho) {
    if (filtro->quantidadeFuncoes == filtro->capacidadeFuncoes) {
        int nova = filtro->capacidadeFuncoes ? filtro->capacidadeFuncoes * 2 : 8;
        Trecho* maior = (Trecho*)platRealloc(filtro->funcoes, (size_t)nova * sizeof(Trecho));
        if (!maior) return 0;
        filtro->funcoes = maior;
        filtro->capacidadeFuncoes = nova;
    }
    filtro->funcoes[filtro->quantidadeFuncoes++] = {texto, tamanho};
    return 1;
}

// "INFO,error,4": names or numbers of levels, separated by commas.
static int lerNiveis(const char* lista, FiltroDados* filtro, FILE* erros) {
    const char* p = lista;
    for (;;) {
        const char* fim = strchr(p, ',');
        size_t n = fim ? (size_t)(fim - p) : strlen(p);
        int nivel = nivelPorNome(p, n);
        if (nivel < 0) {
            relatarErro(erros, "nível desconhecido: \"%.*s\" (use INFO, WARNING, ERROR, LOG, SYSLOG ou 0 a 4)",
                        (int)n, p);
            return 0;
        }
        filtro->niveis |= 1u << nivel;
        if (!fim) return 1;
        p = fim + 1;
    }
}

static int lerFuncoes(const char* lista, FiltroDados* filtro, FILE* erros) {
    const char* p = lista;
    for (;;) {
        const char* fim = strchr(p, ',');
        size_t n = fim ? (size_t)(fim - p) : strlen(p);
        // A name may be given as it appears in the line, with its "()".
        size_t semParenteses = n >= 2 && p[n - 2] == '(' && p[n - 1] == ')' ? n - 2 : n;
        if (semParenteses == 0) {
            relatarErro(erros, "nome de função vazio em --funcao");
            return 0;
        }
        if (!acrescentarFuncao(filtro, p, semParenteses)) return 0;
        if (!fim) return 1;
        p = fim + 1;
    }
}

static int passaNoFiltro(const FiltroDados* filtro, const EntradaDados* e) {
    if (filtro->niveis && (e->nivel < 0 || !(filtro->niveis & (1u << e->nivel)))) return 0;
    if (filtro->quantidadeFuncoes == 0) return 1;
    for (int i = 0; i < filtro->quantidadeFuncoes; i++) {
        const Trecho& f = filtro->funcoes[i];
        if (f.tamanho == e->tamanhoFuncao && memcmp(f.texto, e->funcao, f.tamanho) == 0) return 1;
    }
    return 0;
}

static void escreverEntrada(const EntradaDados* e, void* contexto) {
    LeituraDoComando* leitura = (LeituraDoComando*)contexto;
    if (!passaNoFiltro(leitura->filtro, e)) return;
    const char* fim = e->mensagem + e->tamanhoMensagem;
    escreverEscapado(leitura->saida, e->hora, (size_t)(fim - e->hora));
    fputc('\n', leitura->saida);
}

static void contarDanificada(int64_t numeroLinha, void* contexto) {
    LeituraDoComando* leitura = (LeituraDoComando*)contexto;
    if (leitura->nomeadas++ < DANIFICADAS_NOMEADAS)
        relatarErro(leitura->erros, "%s:%lld: linha danificada, não é uma entrada do log de dados", leitura->arquivo,
                    (long long)numeroLinha);
}

static void uso(FILE* erros) {
    fputs("uso: vexdiagnose-suporte dados [--nivel NIVEIS] [--funcao NOMES] ARQUIVO\n"
          "  ARQUIVO: o vexdiagnose.data, ou - para lê-lo da entrada\n"
          "  NIVEIS: INFO, WARNING, ERROR, LOG, SYSLOG (ou 0 a 4), separados por vírgulas\n"
          "  NOMES: nomes de funções como aparecem nas linhas, separados por vírgulas\n",
          erros);
}
void usoDados(FILE* destino) { uso(destino); }

int comandoDados(int argc, char** argv, FILE* saida, FILE* erros) {
    FiltroDados filtro = {};
    const char* arquivo = nullptr;
    int codigo = SAIDA_USO;
    for (int i = 1; i < argc; i++) {
        const char* valor = nullptr;
        int r;
        if ((r = lerOpcao(argc, argv, &i, "--nivel", &valor, erros)) != 0) {
            if (r < 0 || !lerNiveis(valor, &filtro, erros)) goto fim;
        } else if ((r = lerOpcao(argc, argv, &i, "--funcao", &valor, erros)) != 0) {
            if (r < 0 || !lerFuncoes(valor, &filtro, erros)) goto fim;
        } else if (argv[i][0] == '-' && argv[i][1] != '\0') {
            relatarErro(erros, "opção desconhecida: %s", argv[i]);
            uso(erros);
            goto fim;
        } else if (arquivo) {
            relatarErro(erros, "um arquivo só: %s", argv[i]);
            goto fim;
        } else {
            arquivo = argv[i];
        }
    }
    if (!arquivo) {
        uso(erros);
        goto fim;
    }
    {
        // Standard input is read as bytes, as a file is (the platform's entry sees to it).
        int daEntrada = strcmp(arquivo, "-") == 0;
        FILE* f = daEntrada ? stdin : platAbrirArquivo(arquivo, "rb");
        if (!f) {
            relatarErro(erros, "não foi possível abrir %s: %s", arquivo, strerror(errno));
            codigo = SAIDA_FALHA;
            goto fim;
        }
        const char* nome = daEntrada ? NOME_ENTRADA_PADRAO : arquivo;
        LeitorLinhas leitor;
        ContagemDados contagem;
        LeituraDoComando leitura = {&filtro, saida, erros, nome, 0};
        codigo = SAIDA_FALHA;
        if (iniciarLeitorLinhas(&leitor, lerBlocoDeArquivo, f) &&
            lerLogDados(&leitor, escreverEntrada, contarDanificada, &leitura, &contagem)) {
            if (leitor.erro) {
                relatarErro(erros, "erro de leitura em %s depois da linha %lld", nome, (long long)leitor.numero);
            } else if (contagem.entradas == 0 && contagem.danificadas == 0) {
                relatarErro(erros, "%s está vazio", nome);
            } else if (contagem.entradas == 0) {
                relatarErro(erros, "%s não é um log de dados: nenhuma linha é uma entrada embaralhada", nome);
            } else if (contagem.danificadas > 0) {
                relatarErro(erros, "%s: %lld de %lld linhas danificadas", nome, (long long)contagem.danificadas,
                            (long long)(contagem.danificadas + contagem.entradas));
                codigo = SAIDA_DANIFICADO;
            } else {
                codigo = SAIDA_SUCESSO;
            }
        } else {
            relatarErro(erros, "sem memória para ler %s", nome);
        }
        encerrarLeitorLinhas(&leitor);
        if (!daEntrada) fclose(f);
        fflush(saida);
    }
fim:
    if (filtro.funcoes) platFree(filtro.funcoes);
    return codigo;
}
