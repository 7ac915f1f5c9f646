// A lock on a file that the system itself lets go when the process that holds it ends,
// however it ends (a killed run must not keep the next one out for ever).
#pragma once

struct PlatTravaDeArquivo;

enum PlatResultadoTrava {
    PLAT_TRAVA_OBTIDA = 0,
    PLAT_TRAVA_OCUPADA,  // another holder has it: try again later
    PLAT_TRAVA_FALHOU,   // the file could not be opened or locked (erro says why)
};

// Opens the file (made when missing, never through a final link) and takes its lock
// without waiting: one holder at a time, another process or another open of this one.
// On PLAT_TRAVA_OBTIDA *trava holds it until platLiberarTravaDeArquivo; otherwise
// *trava is NULL and *erro the error number (errno kind) of the failure.
PlatResultadoTrava platTentarTravarArquivo(const char* caminho, PlatTravaDeArquivo** trava, int* erro);
// Lets the lock and the file go; NULL does nothing.
void platLiberarTravaDeArquivo(PlatTravaDeArquivo* trava);
