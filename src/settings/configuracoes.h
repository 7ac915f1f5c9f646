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

// What went wrong while reading the settings, kept for the likely cause of a request
// that then fails. The whole file first, then a key's value, then an unknown key.
enum TipoProblemaDeConfiguracao {
    PROBLEMA_ARQUIVO_AUSENTE,    // the settings file does not exist
    PROBLEMA_ARQUIVO_ILEGIVEL,   // it exists but cannot be read
    PROBLEMA_NAO_E_OBJETO,       // it is not one JSON object (linha and coluna of the error when it does not parse),
                                 // or not in an encoding the program reads (linha 0: the text says which)
    PROBLEMA_VALOR_NAO_TEXTO,    // a known key whose value is not a text
    PROBLEMA_VALOR_INVALIDO,     // a known key whose text is refused (a time limit that is no number)
    PROBLEMA_ARQUIVO_DA_CHAVE,   // a known key naming a file that cannot be read
    PROBLEMA_CHAVE_DESCONHECIDA, // a key the program does not know (a typo)
};

struct ProblemaDeConfiguracao {
    TipoProblemaDeConfiguracao tipo;
    const char* chave;    // the known key it concerns; for an unknown key, the nearest known one (NULL: none near)
    char nome[128];       // an unknown key's own name
    int linha, coluna;    // where the file stops parsing (PROBLEMA_NAO_E_OBJETO), 0 when it parses
    char texto[768];      // the problem as the data log tells it
};

// The problems of the last reading, in the order found.
int quantidadeProblemasDeConfiguracao();
const ProblemaDeConfiguracao* problemaDeConfiguracao(int indice);
// The settings file read (or looked for) last; "" before any reading.
const char* arquivoDeConfiguracoes();
// Whether the settings file set this key to a non-empty value.
bool chaveDefinida(const char* chave);

// Reads the settings now: pastaDoPrograma is where vexdiagnose.json and the shipped
// data folder live (NULL: the current folder); each problem goes to relatar (may be
// NULL). What could not be read keeps its default. Reads again when called again.
void iniciarConfiguracoes(const char* pastaDoPrograma, RelatorDeConfiguracao relatar);
// The settings; read from the current folder with no reporter when iniciarConfiguracoes
// was never called. Never NULL.
const Configuracoes* obterConfiguracoes();
// Forgets what was read, so that the next use reads again (tests).
void descartarConfiguracoes();
