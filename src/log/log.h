// The program's three logs: the main log, the diag log and the scrambled data log.
#pragma once

#include "platform/plataforma.h"

// Scrambling factor of the data log, also the divisor of the configuration
// descrambling; the client and the support tools use the same value.
constexpr int DIVISOR_EMBARALHAMENTO = 7;
// The data log's scrambling key M.
constexpr int CHAVE_EMBARALHAMENTO_LOG = 13;

constexpr int NIVEL_INFO = 0;
constexpr int NIVEL_WARNING = 1;
constexpr int NIVEL_ERROR = 2;
constexpr int NIVEL_LOG = 3;
constexpr int NIVEL_SYSLOG = 4;

extern const char* const nomesNiveis[5];

#define ARQUIVO_LOG_MAIN "logs\\vexdiagnose.log"
#define ARQUIVO_LOG_DIAG "logs\\vexdiagnose.diag"
#define ARQUIVO_LOG_DATA "logs\\vexdiagnose.data"
// Each log is bounded: the line that would take it past LIMITE_DE_CADA_LOG bytes
// turns it into its old file (these names, the older one dropped) and starts it anew.
// A PDV that runs every hour would otherwise grow the data log by a gigabyte a year,
// and every bundle would carry all of it.
#define ARQUIVO_LOG_MAIN_ANTIGO "logs\\vexdiagnose.log.1"
#define ARQUIVO_LOG_DIAG_ANTIGO "logs\\vexdiagnose.diag.1"
#define ARQUIVO_LOG_DATA_ANTIGO "logs\\vexdiagnose.data.1"
constexpr unsigned long long LIMITE_DE_CADA_LOG = 10ull * 1024 * 1024;

void logData(int nivel, const char* funcao, int linha, const char* format, ...) PLAT_FORMATO_PRINTF(4, 5);
void logDiag(const char* format, ...) PLAT_FORMATO_PRINTF(1, 2);
void logMain(const char* format, ...) PLAT_FORMATO_PRINTF(1, 2);

// A new 20-byte text "%b %d %H:%M:%S" of the local time, or NULL.
char* getCurrentDateTime();

// The support program reads what PDVs leave behind and must not leave a logs folder of
// its own where it runs. Once the file logs are turned aside, no logger opens a file:
// each data-log message goes to destino instead (NULL drops them), and the main and
// diag loggers only print their lines.
typedef void (*DestinoDosLogs)(int nivel, const char* funcao, int linha, const char* mensagem);
void desviarLogsDeArquivo(DestinoDosLogs destino);
// The file logs back as they were before desviarLogsDeArquivo.
void religarLogsDeArquivo();

// Writes the scrambled form of a plain line into saida (capacity in bytes, NUL
// included) and returns its length; the text is cut at the capacity.
size_t embaralharLinhaLog(const char* linha, size_t tamanho, char* saida, size_t capacidade);
