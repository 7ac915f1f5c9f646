#include "platform/plataforma.h"

#include <cJSON.h>
#include <cctype>

#include "log/textos.h"
#include "log/utf16.h"
#include "platform/plat_texto.h"
#include "settings/configuracoes.h"

// What a settings value is: a plain text, a PEM file read into memory, the expected
// page (bytes with their length) or a time limit in whole seconds.
enum TipoDeChave { CHAVE_TEXTO, CHAVE_PEM, CHAVE_PAGINA, CHAVE_SEGUNDOS };

struct DescricaoDeChave {
    const char* nome;
    TipoDeChave tipo;
    const char* Configuracoes::*texto;
    long Configuracoes::*segundos;
    const char* padrao;  // time limits only
};

static const DescricaoDeChave chaves[] = {
    {"hostPortal", CHAVE_TEXTO, &Configuracoes::hostPortal, nullptr, nullptr},
    {"hostUpdate", CHAVE_TEXTO, &Configuracoes::hostUpdate, nullptr, nullptr},
    {"hostColetorSyslog", CHAVE_TEXTO, &Configuracoes::hostColetorSyslog, nullptr, nullptr},
    {"caWebServices", CHAVE_PEM, &Configuracoes::caWebServices, nullptr, nullptr},
    {"certificadoClienteUpdate", CHAVE_PEM, &Configuracoes::certificadoClienteUpdate, nullptr, nullptr},
    {"chaveClienteUpdate", CHAVE_PEM, &Configuracoes::chaveClienteUpdate, nullptr, nullptr},
    {"senhaChaveClienteUpdate", CHAVE_TEXTO, &Configuracoes::senhaChaveClienteUpdate, nullptr, nullptr},
    {"certificadoCaUpdate", CHAVE_PEM, &Configuracoes::certificadoCaUpdate, nullptr, nullptr},
    {"paginaIntegridadeEsperada", CHAVE_PAGINA, &Configuracoes::paginaIntegridadeEsperada, nullptr, nullptr},
    {"tempoLimiteConexaoSegundos", CHAVE_SEGUNDOS, nullptr, &Configuracoes::tempoLimiteConexaoSegundos, "30"},
    {"tempoLimiteTransferenciaSegundos", CHAVE_SEGUNDOS, nullptr, &Configuracoes::tempoLimiteTransferenciaSegundos,
     "120"},
};
constexpr int QUANTIDADE_CHAVES = (int)(sizeof chaves / sizeof chaves[0]);

static const char ARQUIVO_PADRAO[] = "vexdiagnose.json";
static const char PAGINA_PADRAO[] = "data\\pagina_integridade.html";
static const char VARIAVEL_ARQUIVO[] = "VEXDIAGNOSE_CONFIG";
static const char VARIAVEL_SENHA[] = "VEXDIAGNOSE_SENHA_CHAVE";
// Far above any settings file, PEM file or page; keeps a mistaken path to a huge
// file from taking the memory of a 32-bit process.
constexpr int64_t TAMANHO_MAXIMO_ARQUIVO = 16 * 1024 * 1024;

static Configuracoes atuais;
static bool lidas = false;
static char* pastaDoPrograma = nullptr;
static RelatorDeConfiguracao relator = nullptr;

constexpr int MAXIMO_PROBLEMAS = 32;
static ProblemaDeConfiguracao problemas[MAXIMO_PROBLEMAS];
static int quantidadeProblemas = 0;
static char arquivoLido[1024];
static bool definidas[QUANTIDADE_CHAVES];

// Each problem is told to the reporter and, when it concerns the file or a key, kept
// for the likely cause of a request that then fails.
PLAT_FORMATO_PRINTF(3, 4)
static void relatarProblema(TipoProblemaDeConfiguracao tipo, const char* chave, const char* formato, ...) {
    char mensagem[1024];
    va_list args;
    va_start(args, formato);
    vsnprintf(mensagem, sizeof mensagem, formato, args);
    va_end(args);
    if (relator) relator(mensagem);
    if (quantidadeProblemas == MAXIMO_PROBLEMAS) return;
    ProblemaDeConfiguracao* p = &problemas[quantidadeProblemas++];
    *p = ProblemaDeConfiguracao{};
    p->tipo = tipo;
    p->chave = chave;
    snprintf(p->texto, sizeof p->texto, "%s", mensagem);
}

int quantidadeProblemasDeConfiguracao() { return quantidadeProblemas; }

const ProblemaDeConfiguracao* problemaDeConfiguracao(int indice) {
    return indice >= 0 && indice < quantidadeProblemas ? &problemas[indice] : nullptr;
}

const char* arquivoDeConfiguracoes() { return arquivoLido; }

bool chaveDefinida(const char* chave) {
    for (int k = 0; k < QUANTIDADE_CHAVES; k++)
        if (strcmp(chaves[k].nome, chave) == 0) return definidas[k];
    return false;
}

// Edits between two key names, letters compared without case: how near a typo is.
static int distanciaDeNomes(const char* a, const char* b) {
    size_t n = strlen(b);
    if (strlen(a) > 64 || n > 64) return 1000;
    int anterior[65], atual[65];
    for (size_t j = 0; j <= n; j++) anterior[j] = (int)j;
    for (size_t i = 1; a[i - 1]; i++) {
        atual[0] = (int)i;
        for (size_t j = 1; j <= n; j++) {
            int igual = tolower((unsigned char)a[i - 1]) == tolower((unsigned char)b[j - 1]);
            int melhor = anterior[j - 1] + (igual ? 0 : 1);
            if (anterior[j] + 1 < melhor) melhor = anterior[j] + 1;
            if (atual[j - 1] + 1 < melhor) melhor = atual[j - 1] + 1;
            atual[j] = melhor;
        }
        memcpy(anterior, atual, sizeof(int) * (n + 1));
    }
    return anterior[n];
}

// The known key an unknown one was most likely meant to be: the nearest within a
// third of its length (at least 2 edits); NULL when none is that near.
static const char* chaveMaisProxima(const char* nome) {
    const char* melhor = nullptr;
    int menor = 1000;
    for (const DescricaoDeChave& chave : chaves) {
        int d = distanciaDeNomes(nome, chave.nome);
        if (d < menor) {
            menor = d;
            melhor = chave.nome;
        }
    }
    int limite = (int)strlen(nome) / 3;
    if (limite < 2) limite = 2;
    return menor <= limite ? melhor : nullptr;
}

// Line and column (from 1) of a position in a text.
static void linhaEColuna(const char* inicio, const char* posicao, int* linha, int* coluna) {
    *linha = 1;
    *coluna = 1;
    for (const char* p = inicio; p < posicao && *p; p++) {
        if (*p == '\n') {
            (*linha)++;
            *coluna = 1;
        } else {
            (*coluna)++;
        }
    }
}

static char* copiar(const char* texto, size_t tamanho) {
    char* copia = (char*)platMalloc(tamanho + 1);
    if (!copia) return nullptr;
    memcpy(copia, texto, tamanho);
    copia[tamanho] = '\0';
    return copia;
}

static void liberar(const char* texto, bool apagar) {
    if (!texto) return;
    // The passphrase does not stay behind in freed memory.
    if (apagar) memset((char*)texto, 0, strlen(texto));
    platFree((void*)texto);
}

// The native form of pasta joined with caminho; caminho alone when it is absolute or
// pasta is empty. A new text, or NULL.
static char* resolverCaminho(const char* pasta, const char* caminho) {
    size_t tamanhoPasta = pasta && !platCaminhoAbsoluto(caminho) ? strlen(pasta) : 0;
    bool separador = tamanhoPasta > 0 && pasta[tamanhoPasta - 1] != '/' && pasta[tamanhoPasta - 1] != '\\';
    size_t tamanho = tamanhoPasta + (separador ? 1 : 0) + strlen(caminho);
    char* junto = (char*)platMalloc(tamanho + 1);
    char* nativo = (char*)platMalloc(tamanho + 1);
    if (!junto || !nativo) {
        platFree(junto);
        platFree(nativo);
        return nullptr;
    }
    memcpy(junto, pasta, tamanhoPasta);
    if (separador) junto[tamanhoPasta] = '\\';
    strcpy(junto + tamanhoPasta + (separador ? 1 : 0), caminho);
    platCaminhoNativo(junto, nativo, tamanho + 1);
    platFree(junto);
    return nativo;
}

// The folder part of a path, separator included ("" for a bare file name).
static char* pastaDe(const char* caminho) { return copiar(caminho, tamanhoDaPasta(caminho)); }

// The whole file as a new NUL-ended block with its length, or NULL with the error
// number in *erro.
static char* lerArquivoInteiro(const char* caminho, size_t* tamanho, int* erro) {
    PlatArquivoLido lido = platLerArquivoInteiro(caminho, TAMANHO_MAXIMO_ARQUIVO, 0);
    *tamanho = lido.tamanho;
    *erro = lido.erro;
    return lido.dados;
}

static const char* nomeDoTipoJson(const cJSON* valor) {
    if (cJSON_IsNumber(valor)) return "um número";
    if (cJSON_IsBool(valor)) return "um valor lógico";
    if (cJSON_IsNull(valor)) return "null";
    if (cJSON_IsArray(valor)) return "uma lista";
    if (cJSON_IsObject(valor)) return "um objeto";
    return "um valor inválido";
}

// A whole number of seconds: decimal digits only, at least 1, within 32 bits.
static bool lerSegundos(const char* texto, long* segundos) {
    if (!*texto) return false;
    long long valor = 0;
    for (const char* p = texto; *p; p++) {
        if (*p < '0' || *p > '9') return false;
        valor = valor * 10 + (*p - '0');
        if (valor > 2147483647LL) return false;
    }
    if (valor < 1) return false;
    *segundos = (long)valor;
    return true;
}

static bool leuPagina = false;

// Reads a file named by a settings value into its field; 0 when it could not.
static bool lerArquivoDaChave(const DescricaoDeChave& chave, const char* arquivoConfig, const char* pasta,
                              const char* valor) {
    char* caminho = resolverCaminho(pasta, valor);
    if (!caminho) {
        relatarProblema(PROBLEMA_ARQUIVO_DA_CHAVE, chave.nome,
                "configurações: %s: a chave \"%s\" não pôde ser lida (sem memória); mantido o padrão", arquivoConfig,
                chave.nome);
        return false;
    }
    size_t tamanho = 0;
    int erro = 0;
    char* dados = lerArquivoInteiro(caminho, &tamanho, &erro);
    if (!dados) {
        relatarProblema(PROBLEMA_ARQUIVO_DA_CHAVE, chave.nome,
                "configurações: %s: a chave \"%s\" aponta para %s, que não pôde ser lido (%s); mantido o padrão",
                arquivoConfig, chave.nome, caminho, strerror(erro));
        platFree(caminho);
        return false;
    }
    if (chave.tipo == CHAVE_PAGINA && memchr(dados, '\0', tamanho)) {
        relatarProblema(PROBLEMA_ARQUIVO_DA_CHAVE, chave.nome,
                "configurações: %s: a chave \"%s\" aponta para %s, que contém um byte nulo; mantido o padrão",
                arquivoConfig, chave.nome, caminho);
        platFree(dados);
        platFree(caminho);
        return false;
    }
    platFree(caminho);
    liberar(atuais.*chave.texto, false);
    atuais.*chave.texto = dados;
    if (chave.tipo == CHAVE_PAGINA) atuais.paginaIntegridadeTamanho = tamanho;
    return true;
}

static void aplicarValor(const DescricaoDeChave& chave, const char* arquivoConfig, const char* pasta,
                         const char* valor) {
    if (*valor) definidas[&chave - chaves] = true;
    switch (chave.tipo) {
        case CHAVE_SEGUNDOS:
            if (!lerSegundos(valor, &(atuais.*chave.segundos)))
                relatarProblema(PROBLEMA_VALOR_INVALIDO, chave.nome,
                        "configurações: %s: a chave \"%s\" deve ser um número inteiro positivo de segundos, não "
                        "\"%.64s\"; mantido o padrão %s",
                        arquivoConfig, chave.nome, valor, chave.padrao);
            return;
        case CHAVE_TEXTO:
            // An empty text is a setting left blank, as in the shipped example.
            if (*valor) atuais.*chave.texto = copiar(valor, strlen(valor));
            return;
        case CHAVE_PEM:
            if (*valor) lerArquivoDaChave(chave, arquivoConfig, pasta, valor);
            return;
        case CHAVE_PAGINA:
            if (*valor) leuPagina = lerArquivoDaChave(chave, arquivoConfig, pasta, valor);
            return;
    }
}

static void aplicarObjeto(const cJSON* objeto, const char* arquivoConfig, const char* pasta) {
    bool vista[QUANTIDADE_CHAVES] = {};
    for (const cJSON* item = objeto->child; item; item = item->next) {
        int k = 0;
        while (k < QUANTIDADE_CHAVES && strcmp(chaves[k].nome, item->string) != 0) k++;
        if (k == QUANTIDADE_CHAVES) {
            const char* proxima = chaveMaisProxima(item->string);
            if (proxima)
                relatarProblema(PROBLEMA_CHAVE_DESCONHECIDA, proxima,
                                "configurações: %s: chave desconhecida \"%s\", ignorada (seria \"%s\"?)", arquivoConfig,
                                item->string, proxima);
            else
                relatarProblema(PROBLEMA_CHAVE_DESCONHECIDA, nullptr, "configurações: %s: chave desconhecida \"%s\", ignorada",
                                arquivoConfig, item->string);
            snprintf(problemas[quantidadeProblemas - 1].nome, sizeof problemas[0].nome, "%s", item->string);
            continue;
        }
        if (vista[k]) {
            // Not a cause of anything: the first value holds.
            relatarProblema(PROBLEMA_VALOR_INVALIDO, nullptr,
                    "configurações: %s: a chave \"%s\" aparece mais de uma vez; vale a primeira", arquivoConfig,
                    item->string);
            continue;
        }
        vista[k] = true;
        if (!cJSON_IsString(item) || !item->valuestring) {
            relatarProblema(PROBLEMA_VALOR_NAO_TEXTO, chaves[k].nome,
                    "configurações: %s: a chave \"%s\" deve ser um texto, não %s; mantido o padrão", arquivoConfig,
                    item->string, nomeDoTipoJson(item));
            continue;
        }
        aplicarValor(chaves[k], arquivoConfig, pasta, item->valuestring);
    }
}

// What the settings file's bytes are: UTF-8 text (as written or turned into it), text
// in a form the program does not read, or no memory to tell.
enum FormaDoTexto { TEXTO_UTF8, TEXTO_OUTRA_FORMA, TEXTO_SEM_MEMORIA };

// UTF-16 units of one byte order, from after the mark, into a new NUL-ended UTF-8
// block. An odd byte count or a surrogate without its pair is no UTF-16: said in forma.
static FormaDoTexto utf16EmUtf8(const unsigned char* bytes, size_t tamanho, bool maiorPrimeiro, const char* nome,
                                char** convertido, size_t* tamanhoConvertido, char* forma, size_t capacidade) {
    if (tamanho % 2) {
        snprintf(forma, capacidade, "%s com um número ímpar de bytes (%llu), cortado ou em outra codificação", nome,
                 (unsigned long long)tamanho + 2);
        return TEXTO_OUTRA_FORMA;
    }
    size_t quantidade = tamanho / 2;
    uint16_t* unidades = (uint16_t*)platMalloc(quantidade * sizeof(uint16_t) + 1);
    if (!unidades) return TEXTO_SEM_MEMORIA;
    for (size_t i = 0; i < quantidade; i++) {
        const unsigned char* b = bytes + 2 * i;
        unidades[i] = (uint16_t)(maiorPrimeiro ? (b[0] << 8) | b[1] : (b[1] << 8) | b[0]);
    }
    for (size_t i = 0; i < quantidade; i++) {
        bool alto = unidades[i] >= 0xD800 && unidades[i] <= 0xDBFF;
        bool baixo = unidades[i] >= 0xDC00 && unidades[i] <= 0xDFFF;
        if (alto && i + 1 < quantidade && unidades[i + 1] >= 0xDC00 && unidades[i + 1] <= 0xDFFF) {
            i++;
        } else if (alto || baixo) {
            snprintf(forma, capacidade, "%s com a unidade 0x%04X sem par no byte %llu, que não é texto", nome,
                     unidades[i], (unsigned long long)(2 * i + 2));
            platFree(unidades);
            return TEXTO_OUTRA_FORMA;
        }
    }
    // Three bytes at most per unit; a pair of units makes four.
    *convertido = (char*)platMalloc(3 * quantidade + 1);
    if (!*convertido) {
        platFree(unidades);
        return TEXTO_SEM_MEMORIA;
    }
    *tamanhoConvertido =
        (size_t)utf16ParaUtf8(*convertido, (unsigned)(3 * quantidade + 1), unidades, (unsigned)quantidade);
    platFree(unidades);
    return TEXTO_UTF8;
}

// The settings file as UTF-8 text: UTF-8 as it is, without its mark; UTF-16 with its
// mark (Notepad's "Unicode" and "Unicode big endian") turned into UTF-8 in *convertido.
// Any other form is named in forma: read as UTF-8 it fails at its second byte, or
// passes with letters that are not the ones written.
static FormaDoTexto textoEmUtf8(const char* dados, size_t tamanho, const char** texto, size_t* tamanhoTexto,
                                char** convertido, char* forma, size_t capacidade) {
    const unsigned char* b = (const unsigned char*)dados;
    *convertido = nullptr;
    // UTF-32's marks first: the little-endian one begins with UTF-16's.
    if (tamanho >= 4 &&
        ((b[0] == 0xFF && b[1] == 0xFE && !b[2] && !b[3]) || (!b[0] && !b[1] && b[2] == 0xFE && b[3] == 0xFF))) {
        snprintf(forma, capacidade, "UTF-32");
        return TEXTO_OUTRA_FORMA;
    }
    if (tamanho >= 2 && ((b[0] == 0xFF && b[1] == 0xFE) || (b[0] == 0xFE && b[1] == 0xFF))) {
        bool maior = b[0] == 0xFE;
        FormaDoTexto f = utf16EmUtf8(b + 2, tamanho - 2, maior, maior ? "UTF-16 BE" : "UTF-16 LE", convertido,
                                     tamanhoTexto, forma, capacidade);
        *texto = *convertido;
        return f;
    }
    size_t inicio = tamanho >= 3 && memcmp(dados, "\xEF\xBB\xBF", 3) == 0 ? 3 : 0;
    // Without a mark: a JSON text begins with an ASCII character, whose zero bytes tell
    // the wider forms apart.
    if (!inicio && tamanho >= 4 && ((b[0] && !b[1] && !b[2] && !b[3]) || (!b[0] && !b[1] && !b[2] && b[3]))) {
        snprintf(forma, capacidade, "UTF-32");
        return TEXTO_OUTRA_FORMA;
    }
    if (!inicio && tamanho >= 2 && ((b[0] && !b[1]) || (!b[0] && b[1]))) {
        snprintf(forma, capacidade, "UTF-16 %s sem a marca de ordem dos bytes (BOM)", b[0] ? "LE" : "BE");
        return TEXTO_OUTRA_FORMA;
    }
    for (size_t i = inicio; i < tamanho;) {
        if (b[i] < 0x80) {
            i++;
            continue;
        }
        int n = platSequenciaUtf8(b + i, tamanho - i, nullptr);
        if (n == 0) {
            int linha = 0, coluna = 0;
            linhaEColuna(dados + inicio, dados + i, &linha, &coluna);
            snprintf(forma, capacidade,
                     "outra codificação que não UTF-8 (o byte 0x%02X na linha %d, coluna %d não é UTF-8; ANSI?)", b[i],
                     linha, coluna);
            return TEXTO_OUTRA_FORMA;
        }
        i += (size_t)n;
    }
    *texto = dados + inicio;
    *tamanhoTexto = tamanho - inicio;
    return TEXTO_UTF8;
}

static void lerArquivoDeConfiguracoes(const char* caminho) {
    size_t tamanho = 0;
    int erro = 0;
    char* texto = lerArquivoInteiro(caminho, &tamanho, &erro);
    if (!texto) {
        if (erro == ENOENT)
            relatarProblema(PROBLEMA_ARQUIVO_AUSENTE, nullptr, "configurações: o arquivo %s não existe; usando os valores padrão",
                    caminho);
        else
            relatarProblema(PROBLEMA_ARQUIVO_ILEGIVEL, nullptr,
                    "configurações: o arquivo %s não pôde ser lido (%s); usando os valores padrão", caminho,
                    strerror(erro));
        return;
    }
    const char* inicio = nullptr;
    size_t resto = 0;
    char* convertido = nullptr;
    char forma[256];
    FormaDoTexto f = textoEmUtf8(texto, tamanho, &inicio, &resto, &convertido, forma, sizeof forma);
    if (f != TEXTO_UTF8) {
        if (f == TEXTO_SEM_MEMORIA)
            relatarProblema(PROBLEMA_ARQUIVO_ILEGIVEL, nullptr,
                            "configurações: o arquivo %s não pôde ser lido (sem memória); usando os valores padrão",
                            caminho);
        else
            relatarProblema(PROBLEMA_NAO_E_OBJETO, nullptr,
                            "configurações: o arquivo de configurações %s está em %s: salve-o como UTF-8; usando os "
                            "valores padrão",
                            caminho, forma);
        platFree(texto);
        return;
    }
    cJSON* raiz = nullptr;
    const char* erroDoParse = nullptr;
    // The length given includes the final NUL, so that anything after the object fails.
    if (!memchr(inicio, '\0', resto)) raiz = cJSON_ParseWithLengthOpts(inicio, resto + 1, &erroDoParse, 1);
    else erroDoParse = (const char*)memchr(inicio, '\0', resto);
    if (!cJSON_IsObject(raiz)) {
        int linha = 0, coluna = 0;
        if (!raiz && erroDoParse) linhaEColuna(inicio, erroDoParse, &linha, &coluna);
        if (linha)
            relatarProblema(PROBLEMA_NAO_E_OBJETO, nullptr,
                            "configurações: o arquivo %s não contém um objeto JSON (erro na linha %d, coluna %d); "
                            "usando os valores padrão",
                            caminho, linha, coluna);
        else
            relatarProblema(PROBLEMA_NAO_E_OBJETO, nullptr,
                            "configurações: o arquivo %s não contém um objeto JSON; usando os valores padrão", caminho);
        problemas[quantidadeProblemas - 1].linha = linha;
        problemas[quantidadeProblemas - 1].coluna = coluna;
    } else {
        char* pasta = pastaDe(caminho);
        aplicarObjeto(raiz, caminho, pasta ? pasta : "");
        platFree(pasta);
    }
    cJSON_Delete(raiz);
    platFree(convertido);
    platFree(texto);
}

static void lerPaginaPadrao() {
    char* caminho = resolverCaminho(pastaDoPrograma ? pastaDoPrograma : "", PAGINA_PADRAO);
    if (!caminho) return;
    size_t tamanho = 0;
    int erro = 0;
    char* dados = lerArquivoInteiro(caminho, &tamanho, &erro);
    if (!dados) {
        relatarProblema(PROBLEMA_ARQUIVO_DA_CHAVE, "paginaIntegridadeEsperada",
                "configurações: a página esperada padrão %s (chave \"paginaIntegridadeEsperada\") não pôde ser "
                "lida (%s)",
                caminho, strerror(erro));
    } else if (memchr(dados, '\0', tamanho)) {
        relatarProblema(PROBLEMA_ARQUIVO_DA_CHAVE, "paginaIntegridadeEsperada",
                "configurações: a página esperada padrão %s (chave \"paginaIntegridadeEsperada\") contém um "
                "byte nulo",
                caminho);
        platFree(dados);
    } else {
        atuais.paginaIntegridadeEsperada = dados;
        atuais.paginaIntegridadeTamanho = tamanho;
    }
    platFree(caminho);
}

static void lerTudo() {
    descartarConfiguracoes();
    lidas = true;
    leuPagina = false;
    quantidadeProblemas = 0;
    arquivoLido[0] = '\0';
    memset(definidas, 0, sizeof definidas);
    const char* variavel = platGetenv(VARIAVEL_ARQUIVO);
    char* caminho = variavel && *variavel ? resolverCaminho("", variavel)
                                          : resolverCaminho(pastaDoPrograma ? pastaDoPrograma : "", ARQUIVO_PADRAO);
    if (caminho) snprintf(arquivoLido, sizeof arquivoLido, "%s", caminho);
    if (caminho) lerArquivoDeConfiguracoes(caminho);
    platFree(caminho);
    if (!leuPagina) lerPaginaPadrao();
    // The environment wins over the file, so the passphrase need not sit in it. An
    // empty variable counts as unset, as Windows cannot hold one.
    const char* senha = platGetenv(VARIAVEL_SENHA);
    if (senha && *senha) {
        liberar(atuais.senhaChaveClienteUpdate, true);
        atuais.senhaChaveClienteUpdate = copiar(senha, strlen(senha));
    }
}

void iniciarConfiguracoes(const char* pasta, RelatorDeConfiguracao relatar) {
    platFree(pastaDoPrograma);
    pastaDoPrograma = pasta ? copiar(pasta, strlen(pasta)) : nullptr;
    relator = relatar;
    lerTudo();
}

const Configuracoes* obterConfiguracoes() {
    if (!lidas) lerTudo();
    return &atuais;
}

void descartarConfiguracoes() {
    for (const DescricaoDeChave& chave : chaves)
        if (chave.texto) liberar(atuais.*chave.texto, chave.texto == &Configuracoes::senhaChaveClienteUpdate);
    atuais = Configuracoes{};
    atuais.tempoLimiteConexaoSegundos = 30;
    atuais.tempoLimiteTransferenciaSegundos = 120;
    lidas = false;
}
