// String and Base64 helpers.
#pragma once

#include <cstddef>

int concat_strings(char* saida, int tamanho, int quantidade, ...);
char* trim(char* texto);
char* base64Decode(const char* texto, size_t tamanho, size_t* tamanhoSaida);
// Standard Base64 with "=" padding into saida, which holds ((n + 2) / 3) * 4 + 1 bytes.
void base64Encode(const unsigned char* dados, size_t tamanho, char* saida);
