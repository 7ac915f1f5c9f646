// The client's scrambled form: "/"-separated numbers, one per character of a Base64
// text, unlocked by the TLS id.
#pragma once

#include <cstddef>
#include <cstdint>

// Work buffer of the descrambling; it also holds the terminator.
constexpr int TAMANHO_TEXTO_DESEMBARALHADO = 50000;

// Takes crypto over (releases it) and returns the decoded text, owned by the caller,
// or NULL. key is the TLS id's integer value and must be at least 1.
char* desencriptarEDecriptarBase64(char* crypto, int32_t key);

// How the first stage of the descrambling ended.
enum EstadoCampos {
    CAMPOS_COMPLETOS = 0,         // every field became a byte
    CAMPOS_CORTADOS = 1,          // the output was full before the last field
    CAMPO_FORA_DO_INTERVALO = 2,  // a field does not fit 64 bits; the count says which one
    CAMPOS_CHAVE_INVALIDA = 3,    // key below 1
};

// The first stage alone: each "/"-separated field of texto (tamanho bytes; runs of "/"
// count as one) gives one byte, field i of value n giving (i + n / key) /
// DIVISOR_EMBARALHAMENTO, both divisions truncated toward zero. The data log's entries
// come back in plain text through this stage with the log's own key. Writes at most
// capacidade bytes into saida, no terminator, and returns how many it wrote.
size_t desembaralharCampos(const char* texto, size_t tamanho, int32_t key, char* saida, size_t capacidade,
                           EstadoCampos* estado);
