// The two fixed check lists: the silent one starts with the syslog arrival check,
// the interactive one is the same without it.
#pragma once

#include "app/executor.h"

extern const Teste testesSilente[];
extern const int quantidadeTestesSilente;
extern const Teste testesInterativo[];
extern const int quantidadeTestesInterativo;
