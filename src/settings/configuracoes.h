// The settings file: hosts, credentials, the expected page, time limits. A JSON
// object of texts, from the file named by VEXDIAGNOSE_CONFIG, otherwise
// vexdiagnose.json in the program's folder.
#pragma once

#include <cstddef>

struct Configuracoes {
    const char* hostPortal;                // NULL when not set
    const char* hostUpdate;
    const char* hostColetorSyslog;
    const char* caWebServices;             // PEM text; NULL: the system's CA set
    const char* certificadoClienteUpdate;  // PEM text
    const char* chaveClienteUpdate;        // PEM text
    const char* senhaChaveClienteUpdate;   // never logged, printed or written
    const char* certificadoCaUpdate;       // PEM text
    const char* paginaIntegridadeEsperada; // the page's bytes (no NUL inside), NUL-ended; NULL when unreadable
    size_t paginaIntegridadeTamanho;
    long tempoLimiteConexaoSegundos;
    long tempoLimiteTransferenciaSegundos;
};

// Receives each problem found while reading; the text names the file and the key.
typedef void (*RelatorDeConfiguracao)(const char* mensagem);

// Reads the settings now: pastaDoPrograma is where vexdiagnose.json and the shipped
// data folder live (NULL: the current folder); each problem goes to relatar (may be
// NULL). What could not be read keeps its default. Reads again when called again.
void iniciarConfiguracoes(const char* pastaDoPrograma, RelatorDeConfiguracao relatar);
// The settings; read from the current folder with no reporter when iniciarConfiguracoes
// was never called. Never NULL.
const Configuracoes* obterConfiguracoes();
// Forgets what was read, so that the next use reads again (tests).
void descartarConfiguracoes();
