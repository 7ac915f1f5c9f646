#include "platform/plataforma.h"

#include "client/desembaralhamento.h"
#include "log/log.h"
#include "log/memoria.h"
#include "log/textos.h"

// A field's value as a decimal number read up to its first non-digit (white space
// and a sign first, no digits give 0). 0 when it does not fit 64 bits.
static int lerCampo(const char* campo, const char* fim, int64_t* valor) {
    const char* p = campo;
    while (p < fim && ehEspaco((unsigned char)*p)) p++;
    int negativo = 0;
    if (p < fim && (*p == '+' || *p == '-')) negativo = *p++ == '-';
    uint64_t v = 0;
    // Eighteen digits always fit: only a longer field is checked digit by digit (the
    // data log's entries have tens of thousands of fields of a few digits each).
    const char* rapido = fim - p > 18 ? p + 18 : fim;
    for (; p < rapido && *p >= '0' && *p <= '9'; p++) v = v * 10 + (unsigned)(*p - '0');
    const uint64_t limite = negativo ? (uint64_t)INT64_MAX + 1 : (uint64_t)INT64_MAX;
    for (; p < fim && *p >= '0' && *p <= '9'; p++) {
        unsigned d = (unsigned)(*p - '0');
        if (v > (limite - d) / 10) return 0;
        v = v * 10 + d;
    }
    *valor = negativo ? (int64_t)(0 - v) : (int64_t)v;
    return 1;
}

size_t desembaralharCampos(const char* texto, size_t tamanho, int32_t key, char* saida, size_t capacidade,
                           EstadoCampos* estado) {
    *estado = CAMPOS_COMPLETOS;
    if (key < 1) {
        *estado = CAMPOS_CHAVE_INVALIDA;
        return 0;
    }
    size_t i = 0;
    const char* p = texto;
    const char* fimTexto = texto + tamanho;
    while (p < fimTexto) {
        while (p < fimTexto && *p == '/') p++;
        if (p == fimTexto) break;
        if (i == capacidade) {
            *estado = CAMPOS_CORTADOS;
            break;
        }
        // The usual field, a sign and a few digits up to its "/", is read in one pass;
        // anything else goes through the general reader.
        const char* fim = p;
        int negativo = *fim == '-';
        fim += negativo;
        const char* digitos = fim;
        uint64_t v = 0;
        while (fim < fimTexto && fim - digitos < 18 && (unsigned)(*fim - '0') < 10u) v = v * 10 + (unsigned)(*fim++ - '0');
        int64_t n = 0;
        if (fim > digitos && (fim == fimTexto || *fim == '/')) {
            n = negativo ? -(int64_t)v : (int64_t)v;
        } else {
            while (fim < fimTexto && *fim != '/') fim++;
            if (!lerCampo(p, fim, &n)) {
                *estado = CAMPO_FORA_DO_INTERVALO;
                break;
            }
        }
        // Only the low 8 bits make the character. The fields of both scrambled forms
        // fit 32 bits, where the division is much cheaper.
        int64_t q = n >= INT32_MIN && n <= INT32_MAX ? (int64_t)((int32_t)n / key) : n / key;
        // Only a damaged field comes this near the 64-bit limit; it takes q alone.
        int64_t soma = q > INT64_MAX - (int64_t)i ? q : (int64_t)i + q;
        saida[i] = (char)(unsigned char)((uint64_t)(soma / DIVISOR_EMBARALHAMENTO) & 0xFF);
        i++;
        p = fim;
    }
    return i;
}

char* desencriptarEDecriptarBase64(char* crypto, int32_t key) {
    const char* F = "desencriptarEDecriptarBase64";
    char* trabalho = (char*)logME(TAMANHO_TEXTO_DESEMBARALHADO);
    if (!crypto || strlen(crypto) < 10 || key < 1) {
        logData(NIVEL_ERROR, F, 106, "crypto ou key invalida");
        if (trabalho) free_s(trabalho);
        if (crypto) free_s(crypto);
        return nullptr;
    }
    if (!trabalho) {
        free_s(crypto);
        return nullptr;  // logME has told why
    }
    memset(trabalho, 0, TAMANHO_TEXTO_DESEMBARALHADO);

    EstadoCampos estado;
    size_t i = desembaralharCampos(crypto, strlen(crypto), key, trabalho, TAMANHO_TEXTO_DESEMBARALHADO - 1, &estado);
    if (estado == CAMPO_FORA_DO_INTERVALO) {
        logData(NIVEL_ERROR, F, 121, "campo %lld fora do intervalo de 64 bits", (long long)i);
        free_s(trabalho);
        free_s(crypto);
        return nullptr;
    }
    // The rest does not fit: the text ends here and is judged as it is.
    if (estado == CAMPOS_CORTADOS)
        logData(NIVEL_ERROR, F, 126, "texto embaralhado maior que %d caracteres, cortado",
                TAMANHO_TEXTO_DESEMBARALHADO - 1);
    free_s(crypto);

    char* decodificado = base64Decode(trabalho, i, nullptr);
    free_s(trabalho);
    if (!decodificado) {
        logFalhaDeAlocacao();
        return nullptr;
    }
    return decodificado;
}
