/*
 * Joins, trims and splits texts and converts Base64 both ways. concat_strings, trim and
 * base64Encode work in the caller's memory, while base64Decode returns a platMalloc block that the
 * caller releases. The Base64 pair packs bytes into 24-bit groups, first byte highest, and
 * valorBase64 must mirror the order of alfabetoBase64.
 */
#include "platform/plataforma.h"

#include "log/log.h"
#include "log/memoria.h"
#include "log/textos.h"

// All or nothing: a NULL piece, or one that does not fit, empties saida and returns 0. The pieces
// must not lie inside saida, which is zeroed before they are read.
int concat_strings(char* saida, int tamanho, int quantidade, ...) {
    if (!saida || tamanho <= 0) {
        logData(NIVEL_ERROR, "concat_strings", 63, "Erro ao concatenar strings: %d", EINVAL);
        return 0;
    }
    memset(saida, 0, (size_t)tamanho);
    va_list args;
    va_start(args, quantidade);
    size_t usado = 0;
    int erro = 0;
    for (int i = 0; i < quantidade; i++) {
        const char* texto = va_arg(args, const char*);
        if (!texto) { erro = EINVAL; break; }
        size_t n = strlen(texto);
        // The 1 keeps room for the NUL: with tamanho 6, "abc" and "de" just fit (3 + 2 + 1), and
        // one more byte gives ERANGE.
        if (usado + n + 1 > (size_t)tamanho) { erro = ERANGE; break; }
        memcpy(saida + usado, texto, n);
        usado += n;
    }
    va_end(args);
    if (erro) {
        memset(saida, 0, (size_t)tamanho);
        logData(NIVEL_ERROR, "concat_strings", 63, "Erro ao concatenar strings: %d", erro);
        return 0;
    }
    saida[usado] = '\0';
    return 1;
}

// Cuts the end in place and returns a pointer that may be past the start of texto, so whoever owns
// the block must release the original pointer, not the result.
char* trim(char* texto) {
    while (ehEspaco((unsigned char)*texto)) texto++;
    if (*texto == '\0') return texto;
    char* fim = texto + strlen(texto) - 1;
    while (fim > texto && ehEspaco((unsigned char)*fim)) fim--;
    fim[1] = '\0';
    return texto;
}

size_t tamanhoDaPasta(const char* caminho) {
    size_t fim = 0;
    for (size_t i = 0; caminho[i]; i++)
        if (caminho[i] == '/' || caminho[i] == '\\') fim = i + 1;
    return fim;
}

static const char alfabetoBase64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

static int valorBase64(unsigned char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

char* base64Decode(const char* texto, size_t tamanho, size_t* tamanhoSaida) {
    char* saida = (char*)platMalloc(((tamanho + 3) / 4) * 3 + 1);
    if (!saida) return nullptr;
    size_t escritos = 0;
    uint32_t grupo = 0;
    int noGrupo = 0;
    for (size_t i = 0; i < tamanho; i++) {
        int v = valorBase64((unsigned char)texto[i]);
        if (v < 0) break;  // "=", the terminator or any other character ends the text
        grupo = (grupo << 6) | (uint32_t)v;
        if (++noGrupo == 4) {
            saida[escritos++] = (char)(grupo >> 16);
            saida[escritos++] = (char)(grupo >> 8);
            saida[escritos++] = (char)grupo;
            grupo = 0;
            noGrupo = 0;
        }
    }
    // Two leftover characters carry 12 bits, the top 8 of them a byte: "TQ" is 19 and 16, 19 * 64
    // + 16 = 1232, and 1232 >> 4 = 77, "M". A single leftover character holds too few bits and is
    // dropped.
    if (noGrupo == 2) {
        saida[escritos++] = (char)(grupo >> 4);
    } else if (noGrupo == 3) {
        saida[escritos++] = (char)(grupo >> 10);
        saida[escritos++] = (char)(grupo >> 2);
    }
    saida[escritos] = '\0';
    if (tamanhoSaida) *tamanhoSaida = escritos;
    return saida;
}

void base64Encode(const unsigned char* dados, size_t tamanho, char* saida) {
    size_t j = 0;
    size_t i = 0;
    // Written as i + 2 < tamanho because tamanho - 2 would wrap around for sizes 0 and 1.
    for (; i + 2 < tamanho; i += 3) {
        uint32_t g = ((uint32_t)dados[i] << 16) | ((uint32_t)dados[i + 1] << 8) | dados[i + 2];
        saida[j++] = alfabetoBase64[(g >> 18) & 63];
        saida[j++] = alfabetoBase64[(g >> 12) & 63];
        saida[j++] = alfabetoBase64[(g >> 6) & 63];
        saida[j++] = alfabetoBase64[g & 63];
    }
    if (tamanho - i == 1) {
        uint32_t g = (uint32_t)dados[i] << 16;
        saida[j++] = alfabetoBase64[(g >> 18) & 63];
        saida[j++] = alfabetoBase64[(g >> 12) & 63];
        saida[j++] = '=';
        saida[j++] = '=';
    } else if (tamanho - i == 2) {
        uint32_t g = ((uint32_t)dados[i] << 16) | ((uint32_t)dados[i + 1] << 8);
        saida[j++] = alfabetoBase64[(g >> 18) & 63];
        saida[j++] = alfabetoBase64[(g >> 12) & 63];
        saida[j++] = alfabetoBase64[(g >> 6) & 63];
        saida[j++] = '=';
    }
    saida[j] = '\0';
}
