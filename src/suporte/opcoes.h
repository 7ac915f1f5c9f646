// The commands' options: "--name VALUE" or "--name=VALUE".
#pragma once

#include <cstdio>

// 1 when argv[*i] is the option nome, with *valor set to its value (and *i moved past
// it); 0 when it is another argument; -1 when its value is missing (reported on erros).
int lerOpcao(int argc, char** argv, int* i, const char* nome, const char** valor, FILE* erros);
