// vexdiagnose-suporte dados [--nivel NIVEIS] [--funcao NOMES] ARQUIVO (or - for standard input)
#include "platform/plataforma.h"

#include <string>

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

// One file's entries, printed; its counts added to total. Damaged lines are told here,
// naming the file, and set *danificado; so does an old file that is no data log (the
// log named is judged whole by the caller). 1, 0 without memory (told), -1 when the
// file could not be read to its end (told).
static int lerUmArquivo(FILE* f, const char* nome, int antigo, FiltroDados* filtro, FILE* saida, FILE* erros,
                        ContagemDados* total, int* danificado) {
    LeitorLinhas leitor;
    ContagemDados contagem;
    LeituraDoComando leitura = {filtro, saida, erros, nome, 0};
    int lido = iniciarLeitorLinhas(&leitor, lerBlocoDeArquivo, f) &&
               lerLogDados(&leitor, escreverEntrada, contarDanificada, &leitura, &contagem);
    if (!lido) {
        relatarErro(erros, "sem memória para ler %s", nome);
    } else if (leitor.erro) {
        relatarErro(erros, "erro de leitura em %s depois da linha %lld", nome, (long long)leitor.numero);
        lido = -1;
    } else if (contagem.danificadas > 0 && contagem.entradas > 0) {
        relatarErro(erros, "%s: %lld de %lld linhas danificadas", nome, (long long)contagem.danificadas,
                    (long long)(contagem.danificadas + contagem.entradas));
        *danificado = 1;
    } else if (contagem.danificadas > 0 && antigo) {
        relatarErro(erros, "%s não é um log de dados: nenhuma linha é uma entrada embaralhada", nome);
        *danificado = 1;
    }
    if (lido > 0) {
        total->entradas += contagem.entradas;
        total->danificadas += contagem.danificadas;
    }
    encerrarLeitorLinhas(&leitor);
    return lido;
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
        // The log's old file (ARQUIVO.1, where the program turns a full log) holds its
        // earlier entries: read first, when it is there, unless it is what was named.
        std::string antigo = daEntrada ? std::string() : std::string(arquivo) + ".1";
        int comAntigo = !antigo.empty() && platTipoDeEntrada(antigo.c_str()) == PLAT_ENTRADA_ARQUIVO;
        FILE* f = daEntrada ? stdin : platAbrirArquivo(arquivo, "rb");
        if (!f) {
            relatarErro(erros, "não foi possível abrir %s: %s", arquivo, strerror(errno));
            codigo = SAIDA_FALHA;
            goto fim;
        }
        const char* nome = daEntrada ? NOME_ENTRADA_PADRAO : arquivo;
        ContagemDados doAntigo = {};
        int danificado = 0;
        codigo = SAIDA_FALHA;
        int lido = 1;
        if (comAntigo) {
            FILE* velho = platAbrirArquivo(antigo.c_str(), "rb");
            if (!velho) {
                relatarErro(erros, "não foi possível abrir %s: %s", antigo.c_str(), strerror(errno));
                danificado = 1;
            } else {
                // An old file cut short still leaves the log to read: the run is told damaged.
                lido = lerUmArquivo(velho, antigo.c_str(), 1, &filtro, saida, erros, &doAntigo, &danificado);
                if (lido < 0) {
                    danificado = 1;
                    lido = 1;
                }
                fclose(velho);
            }
        }
        ContagemDados doLog = {};
        if (lido > 0) lido = lerUmArquivo(f, nome, 0, &filtro, saida, erros, &doLog, &danificado);
        if (lido <= 0) {
            // told already
        } else if (doLog.entradas == 0 && doLog.danificadas == 0 && doAntigo.entradas == 0) {
            relatarErro(erros, "%s está vazio", nome);
        } else if (doLog.entradas == 0 && doLog.danificadas > 0) {
            relatarErro(erros, "%s não é um log de dados: nenhuma linha é uma entrada embaralhada", nome);
        } else {
            codigo = danificado ? SAIDA_DANIFICADO : SAIDA_SUCESSO;
        }
        if (!daEntrada) fclose(f);
        fflush(saida);
    }
fim:
    if (filtro.funcoes) platFree(filtro.funcoes);
    return codigo;
}
