// The client's scrambled form: "/"-separated numbers, one per character of a Base64
// text, unlocked by the TLS id.
#pragma once

#include <cstdint>

// Work buffer of the descrambling; it also holds the terminator.
constexpr int TAMANHO_TEXTO_DESEMBARALHADO = 50000;

// Takes crypto over (releases it) and returns the decoded text, owned by the caller,
// or NULL. key is the TLS id's integer value and must be at least 1.
char* desencriptarEDecriptarBase64(char* crypto, int32_t key);
