// vexdiagnose-suporte config --id N [--psk VALOR] [ARQUIVO]
#include "platform/plataforma.h"

#include "client/checks_configuracao.h"
#include "client/configuracao_cliente.h"
#include "client/desembaralhamento.h"
#include "log/memoria.h"
#include "suporte/opcoes.h"
#include "suporte/suporte.h"

// Far beyond any configuration: a larger file is not a "crypto.txt".
static const int64_t TAMANHO_MAXIMO_CRYPTO = 16 * 1024 * 1024;
// The descrambling refuses shorter texts.
static const size_t TAMANHO_MINIMO_EMBARALHADO = 10;

static void uso(FILE* erros) {
    fputs("uso: vexdiagnose-suporte config --id N [--psk VALOR] [ARQUIVO]\n"
          "  ARQUIVO: o crypto.txt do cliente; VALOR: o valor psk_keys embaralhado, ou - para lê-lo da entrada\n",
          erros);
}
void usoConfig(FILE* destino) { uso(destino); }

// Accepts decimal digits alone, so a sign, a blank or an empty text is refused, while "007" gives
// 7. Returns 1 with *id set, or 0 with *id left as it was.
static int lerId(const char* texto, int32_t* id) {
    if (!*texto) return 0;
    long long valor = 0;
    for (const char* p = texto; *p; p++) {
        if (*p < '0' || *p > '9') return 0;
        valor = valor * 10 + (*p - '0');
        // Tested after each digit, so valor is at most 2147483647 before the next multiplication
        // and the sum cannot pass 21474836479, which a long long holds however long the text is.
        if (valor > 2147483647LL) return 0;
    }
    // Zero is refused here, after the loop, because leading zeros are allowed.
    if (valor < 1) return 0;
    *id = (int32_t)valor;
    return 1;
}

// The scrambled form is numbers and "/"; its line end (and trailing blanks) are cut off.
static int formaEmbaralhada(char* texto, const char* nome, FILE* erros) {
    size_t n = strlen(texto);
    // The cut is made in the caller's own buffer, so the later stages see the shortened text too:
    // "12/34\r\n" becomes "12/34". A line break in the middle stays and is refused by the loop
    // below.
    while (n > 0 && (texto[n - 1] == '\n' || texto[n - 1] == '\r' || texto[n - 1] == ' ' || texto[n - 1] == '\t'))
        texto[--n] = '\0';
    for (size_t i = 0; i < n; i++) {
        char c = texto[i];
        if (!((c >= '0' && c <= '9') || c == '-' || c == '/')) {
            relatarErro(erros, "%s não está na forma embaralhada (números separados por \"/\"): byte %lld", nome, (long long)(i + 1));
            return 0;
        }
    }
    // An empty or all-blank text passes the loop above untouched and is refused here.
    if (n < TAMANHO_MINIMO_EMBARALHADO) {
        relatarErro(erros, "%s é curto demais para um texto embaralhado (%lld caracteres)", nome, (long long)n);
        return 0;
    }
    return 1;
}

// With the right id the first stage of the descrambling gives a Base64 text; another
// id gives bytes outside its alphabet almost at once. 0 only when it found such a byte.
static int primeiroEstagioEmBase64(const char* embaralhado, int32_t id) {
    char* trabalho = (char*)logME(TAMANHO_TEXTO_DESEMBARALHADO);
    if (!trabalho) return 1;  // the whole descrambling will tell
    EstadoCampos estado;
    size_t n = desembaralharCampos(embaralhado, strlen(embaralhado), id, trabalho, TAMANHO_TEXTO_DESEMBARALHADO - 1,
                                   &estado);
    // Starts at 1, so a first stage that yields no bytes is not blamed on the id; the full
    // decoding decides.
    int base64 = 1;
    for (size_t i = 0; i < n && base64; i++) {
        char c = trabalho[i];
        base64 = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/' ||
                 c == '=';
    }
    free_s(trabalho);
    return base64;
}

// The whole file as a text, or NULL after saying why.
static char* lerCrypto(const char* arquivo, FILE* erros) {
    PlatArquivoLido lido = platLerArquivoInteiro(arquivo, TAMANHO_MAXIMO_CRYPTO, 0);
    switch (lido.falha) {
    case PLAT_LEITURA_OK: break;
    case PLAT_LEITURA_ABRIR:
        // Uses the error number kept in the result, since errno may have changed since the read
        // failed.
        relatarErro(erros, "não foi possível abrir %s: %s", arquivo, strerror(lido.erro));
        return nullptr;
    case PLAT_LEITURA_GRANDE:
        relatarErro(erros, "%s é grande demais para um crypto.txt", arquivo);
        return nullptr;
    case PLAT_LEITURA_MEMORIA:
        logFalhaDeAlocacao();
        relatarErro(erros, "sem memória para ler %s", arquivo);
        return nullptr;
    case PLAT_LEITURA_INCOMPLETA:
        relatarErro(erros, "não foi possível ler %s até o fim", arquivo);
        return nullptr;
    default:
        relatarErro(erros, "não foi possível ler %s", arquivo);
        return nullptr;
    }
    char* texto = lido.dados;
    size_t tamanho = lido.tamanho;
    // The text is handled with strlen from here on, which would stop at an inner NUL and judge
    // only the part before it.
    if (memchr(texto, '\0', (size_t)tamanho)) {
        relatarErro(erros, "%s não está na forma embaralhada (tem bytes nulos)", arquivo);
        free_s(texto);
        return nullptr;
    }
    // The caller owns the text and releases it with free_s.
    return texto;
}

// The checks go from cheap to complete: the form of the text, the first stage, the whole decoding,
// then the expected words. Each has its own message, so the user can tell a wrong file from a
// wrong id.
static int mostrarConfiguracao(const char* arquivo, int32_t id, FILE* saida, FILE* erros) {
    char* embaralhado = lerCrypto(arquivo, erros);
    if (!embaralhado) return SAIDA_FALHA;
    if (!formaEmbaralhada(embaralhado, arquivo, erros)) {
        free_s(embaralhado);
        return SAIDA_FALHA;
    }
    if (!primeiroEstagioEmBase64(embaralhado, id)) {
        relatarErro(erros, "o id %d não decifra %s: o texto decifrado não é Base64 (id errado ou arquivo danificado)",
                    (int)id, arquivo);
        free_s(embaralhado);
        return SAIDA_FALHA;
    }
    // The whole file is decoded: the program's own reading drops the file's last byte,
    // which costs nothing only when that byte is a line end.
    char* texto = desencriptarEDecriptarBase64(embaralhado, id);
    if (!texto) {
        relatarErro(erros, "%s não pôde ser decifrado", arquivo);
        return SAIDA_FALHA;
    }
    // A decoding that returns a text does not prove the id right, so known configuration words are
    // looked for before parsing.
    if (!configuracaoPlausivel(texto)) {
        relatarErro(erros,
                    "o id %d não decifra %s numa configuração (nenhuma das palavras debug, failover, "
                    "TIMEOUTconnect): id errado ou arquivo danificado",
                    (int)id, arquivo);
        free_s(texto);
        return SAIDA_FALHA;
    }
    ConnectConfig config;
    // Zeroed first so that count and outPutFile have defined values even for what the parser does
    // not set.
    memset(&config, 0, sizeof config);
    parseConnectConfig(texto, &config);
    // The strings in config are printed and freed one by one below, so they must not point into
    // this text.
    free_s(texto);
    fprintf(saida, "Configuração de %s decifrada com o id %d\n", arquivo, (int)id);
    fprintf(saida, "  servidores (%d):\n", (int)config.count);
    for (int i = 0; i < config.count; i++) {
        fprintf(saida, "    %s\n", config.connect[i]);
        free_s(config.connect[i]);
    }
    // A missing output file is reported but is no failure: the command still returns
    // SAIDA_SUCESSO.
    if (config.outPutFile) {
        fprintf(saida, "  arquivo de saída: %s\n", config.outPutFile);
        free_s(config.outPutFile);
    } else {
        // The program then has no configuration and no output-log extract.
        fprintf(saida, "  arquivo de saída: nenhum (sem linha output, ou com um valor recusado)\n");
    }
    return SAIDA_SUCESSO;
}

// Takes one line of at most 65535 bytes. The line end that fgets keeps is cut later by
// formaEmbaralhada. The result is a heap copy, because linha ends with this function.
static char* lerPskDaEntrada(FILE* erros) {
    char linha[65536];
    if (!fgets(linha, sizeof linha, stdin)) {
        relatarErro(erros, "--psk -: nada na entrada");
        return nullptr;
    }
    return mallocString(linha);
}

// Reports only whether the key has the right form and its lengths, never its characters. A verdict
// on the key goes to saida; input that cannot be judged goes to erros.
static int verificarPsk(const char* valor, int32_t id, FILE* saida, FILE* erros) {
    // Both sources give a heap copy, since formaEmbaralhada shortens the text in place and the
    // error paths free it.
    char* embaralhado = strcmp(valor, "-") == 0 ? lerPskDaEntrada(erros) : mallocString(valor);
    if (!embaralhado) return SAIDA_FALHA;
    if (!formaEmbaralhada(embaralhado, "o valor de --psk", erros)) {
        free_s(embaralhado);
        return SAIDA_FALHA;
    }
    if (!primeiroEstagioEmBase64(embaralhado, id)) {
        free_s(embaralhado);
        fprintf(saida, "psk: forma INCORRETA: o id %d não a decifra (id errado ou valor danificado)\n", (int)id);
        return SAIDA_FALHA;
    }
    char* chave = desencriptarEDecriptarBase64(embaralhado, id);
    if (!chave) {
        relatarErro(erros, "o valor de --psk não pôde ser decifrado");
        return SAIDA_FALHA;
    }
    size_t total = strlen(chave);
    // Control bytes and 0x7F mark a wrong decoding. The unsigned cast lets bytes from 0x80 up
    // pass; as signed chars they would be negative and count as control bytes.
    int texto = 1;
    for (size_t i = 0; i < total; i++)
        if ((unsigned char)chave[i] < 0x20 || chave[i] == 0x7F) texto = 0;
    // Measured as the key check measures it: the characters after the first ":", or
    // the whole text when it has none.
    const char* doisPontos = strchr(chave, ':');
    // Both lengths are taken before the wipe, which destroys what they are measured from. For
    // "abc:12345", total is 9 and the colon is at 3, so tamanho is 5 and nome is 3. Later colons
    // count as part of the key.
    long long tamanho = (long long)(doisPontos ? total - (size_t)(doisPontos - chave) - 1 : total);
    long long nome = doisPontos ? (long long)(doisPontos - chave) : 0;
    // The key never leaves this function, and leaves no copy behind.
    for (volatile char* c = chave; *c; c++) *c = '\0';
    free_s(chave);
    // Tested only after the wipe, so a refused key is erased as well.
    if (!texto) {
        fprintf(saida, "psk: forma INCORRETA: o id %d não a decifra em texto (id errado ou valor danificado)\n", (int)id);
        return SAIDA_FALHA;
    }
    if (tamanho == TAMANHO_CHAVE_PSK) {
        if (doisPontos) fprintf(saida, "psk: forma correta (nome de %lld caracteres, \":\" e chave de %lld)\n", nome, tamanho);
        else fprintf(saida, "psk: forma correta (chave de %lld caracteres, sem nome)\n", tamanho);
        return SAIDA_SUCESSO;
    }
    if (doisPontos)
        fprintf(saida, "psk: forma INCORRETA: chave de %lld caracteres depois do \":\" (esperados %d)\n", tamanho,
                TAMANHO_CHAVE_PSK);
    else fprintf(saida, "psk: forma INCORRETA: sem \":\" e %lld caracteres (esperados %d)\n", tamanho, TAMANHO_CHAVE_PSK);
    return SAIDA_FALHA;
}

int comandoConfig(int argc, char** argv, FILE* saida, FILE* erros) {
    const char *textoId = nullptr, *psk = nullptr, *arquivo = nullptr;
    for (int i = 1; i < argc; i++) {
        const char* valor = nullptr;
        int r;
        // The index goes by address so that lerOpcao can step over a value in the next argument.
        // Zero means another option, a negative result ends the command.
        if ((r = lerOpcao(argc, argv, &i, "--id", &valor, erros)) != 0) {
            if (r < 0) return SAIDA_USO;
            // A repeated --id or --psk replaces the earlier one, whereas a second file is refused.
            textoId = valor;
        } else if ((r = lerOpcao(argc, argv, &i, "--psk", &valor, erros)) != 0) {
            if (r < 0) return SAIDA_USO;
            psk = valor;
        } else if (argv[i][0] == '-' && argv[i][1] != '\0') {
            relatarErro(erros, "opção desconhecida: %s", argv[i]);
            uso(erros);
            return SAIDA_USO;
        } else if (arquivo) {
            relatarErro(erros, "um arquivo só: %s", argv[i]);
            return SAIDA_USO;
        } else {
            arquivo = argv[i];
        }
    }
    int32_t id = 0;
    // The id is required in every case, along with a file, a --psk value or both.
    if (!textoId || (!arquivo && !psk)) {
        uso(erros);
        return SAIDA_USO;
    }
    if (!lerId(textoId, &id)) {
        relatarErro(erros, "--id precisa do id TLS do PDV, um número inteiro de 1 a 2147483647: \"%s\"", textoId);
        return SAIDA_USO;
    }
    int codigo = SAIDA_SUCESSO;
    if (arquivo) codigo = mostrarConfiguracao(arquivo, id, saida, erros);
    // The key is checked even when the file failed, so one run reports on both; the exit code
    // keeps the file's failure if there was one.
    if (psk) {
        int codigoPsk = verificarPsk(psk, id, saida, erros);
        if (codigo == SAIDA_SUCESSO) codigo = codigoPsk;
    }
    fflush(saida);
    return codigo;
}
