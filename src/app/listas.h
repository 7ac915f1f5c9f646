// The two fixed check lists: the silent one starts with the syslog arrival check,
// the interactive one is the same without it.
#pragma once

#include "app/executor.h"

extern const EntradaDaLista testesSilente[];
extern const int quantidadeTestesSilente;
extern const EntradaDaLista testesInterativo[];
extern const int quantidadeTestesInterativo;
