// String and Base64 helpers.
#pragma once

#include <cstddef>

int concat_strings(char* saida, int tamanho, int quantidade, ...);
// The white space of isspace in the C locale (space, \t, \n, \v, \f, \r), whatever
// the locale of the process.
inline int ehEspaco(unsigned char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
char* trim(char* texto);
// Length of the folder part of a path, its last separator ('\\' or '/') included: 0 for
// a bare file name. The file's own name starts there.
size_t tamanhoDaPasta(const char* caminho);
char* base64Decode(const char* texto, size_t tamanho, size_t* tamanhoSaida);
// Standard Base64 with "=" padding into saida, which holds ((n + 2) / 3) * 4 + 1 bytes.
void base64Encode(const unsigned char* dados, size_t tamanho, char* saida);
