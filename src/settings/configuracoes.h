// The settings file: hosts, credentials, the expected page, time limits. Read once,
// on first use, from the JSON file named by VEXDIAGNOSE_CONFIG, otherwise
// vexdiagnose.json in the program's folder.
#pragma once

struct Configuracoes {
    const char* hostPortal;                // NULL when not set
    const char* hostUpdate;
    const char* hostColetorSyslog;
    const char* caWebServices;             // PEM text; NULL: the system's CA set
    const char* certificadoClienteUpdate;  // PEM text
    const char* chaveClienteUpdate;        // PEM text
    const char* senhaChaveClienteUpdate;   // never logged
    const char* certificadoCaUpdate;       // PEM text
    const char* paginaIntegridadeEsperada; // the page's bytes
    long paginaIntegridadeTamanho;
    long tempoLimiteConexaoSegundos;
    long tempoLimiteTransferenciaSegundos;
};

// Receives each problem found while reading (file and key named in the text).
typedef void (*RelatorDeConfiguracao)(const char* mensagem);

// Where the program lives and who hears of problems; call before the first use.
void iniciarConfiguracoes(const char* pastaDoPrograma, RelatorDeConfiguracao relatar);
// The settings, read on first use; never NULL.
const Configuracoes* obterConfiguracoes();
// Forgets what was read, so that the next use reads again (tests).
void descartarConfiguracoes();
