#include "platform/plataforma.h"

#include "app/listas.h"
#include "probes/instalacao.h"
#include "probes/valores_registro.h"

// The order is fixed; a check still to be built has no entry until it is.
#define TESTES_COMUNS                                                                                             \
    whrapStackValidarArquivos, whrapStackValidarRegKey, whrapStackValidarStt

const Teste testesSilente[] = {TESTES_COMUNS};
const int quantidadeTestesSilente = sizeof testesSilente / sizeof *testesSilente;

const Teste testesInterativo[] = {TESTES_COMUNS};
const int quantidadeTestesInterativo = sizeof testesInterativo / sizeof *testesInterativo;
