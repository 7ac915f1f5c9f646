// The client's installation folder and the program-file check.
#pragma once

#include "resultados/resultados.h"

// The installation folder as a new text (no trailing backslash), or NULL.
char* getPathVexTls();
StructDeResultadoValidacao* validarArquivosTLS(StructDeValidacao descritor);
void whrapStackValidarArquivos();
// Names the client's missing installation folder as the likely cause of an outcome.
void causaDaPastaAusente(StructDeResultadoValidacao* resultado);
