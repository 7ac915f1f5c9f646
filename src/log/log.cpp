#include "platform/plataforma.h"
#include "platform/plat_diario.h"

#include "log/escapar.h"
#include "log/gravacao.h"
#include "log/log.h"
#include "log/memoria.h"

const char* const nomesNiveis[5] = {"INFO", "WARNING", "ERROR", "LOG", "SYSLOG"};

// Stands in for the time when getCurrentDateTime cannot allocate its own text, so
// that reporting that failure never asks for another timestamp.
static const char HORA_INDISPONIVEL[] = "??? ?? ??:??:??";

// Set while logData reports its own missing timestamp through free_s, so that a
// heap that keeps failing cannot make that report call itself without end.
static thread_local bool relatandoHoraNula = false;

// Every logger releases its timestamp with free_s: a missing one leaves free_s's
// warning, once, not again from inside that warning.
static void liberarHora(char* hora) {
    if (hora) {
        free_s(hora);
    } else if (!relatandoHoraNula) {
        relatandoHoraNula = true;
        free_s(hora);
        relatandoHoraNula = false;
    }
}

size_t embaralharLinhaLog(const char* linha, size_t tamanho, char* saida, size_t capacidade) {
    size_t usado = 0;
    if (capacidade == 0) return 0;
    for (size_t i = 0; i < tamanho; i++) {
        int c = (signed char)linha[i];
        long valor = ((long)DIVISOR_EMBARALHAMENTO * c - (long)i) * CHAVE_EMBARALHAMENTO_LOG;
        char numero[24];
        int n = snprintf(numero, sizeof numero, "%ld/", valor);
        if (usado + (size_t)n + 1 > capacidade) break;
        memcpy(saida + usado, numero, (size_t)n);
        usado += (size_t)n;
    }
    if (usado > 0 && saida[usado - 1] == '/') usado--;
    saida[usado] = '\0';
    return usado;
}

static bool logsDesviados = false;
static DestinoDosLogs destinoDosLogs = nullptr;

void desviarLogsDeArquivo(DestinoDosLogs destino) {
    destinoDosLogs = destino;
    logsDesviados = true;
}

// One whole line or nothing: a line that does not reach the file (a full disk, a
// folder that takes no writes, a link planted under the name) is told, not left cut.
static void escreverArquivo(const char* caminho, const char* texto, size_t tamanho) {
    if (logsDesviados) return;
    int erro = acrescentarAoLog(caminho, texto, tamanho);
    if (erro) relatarFalhaDeGravacao(caminho, erro);
    else anotarLinhaGravada();
}

static void escreverLinhaDados(const char* hora, int nivel, const char* funcao, int linha,
                               const char* mensagem) {
    char texto[4096];
    const char* nomeNivel = nivel >= 0 && nivel < 5 ? nomesNiveis[nivel] : "?";
    int n = snprintf(texto, 4095, "%s [%s] %s() - Linha %i # %s\n", hora ? hora : "(null)",
                     nomeNivel, funcao ? funcao : "(null)", linha, mensagem);
    size_t tamanho = n < 0 ? 0 : (size_t)n;
    // A cut entry keeps its line feed as its last byte, like every other entry.
    if (tamanho > 4094) {
        tamanho = 4094;
        texto[4093] = '\n';
    }
    static thread_local char embaralhado[50000];
    memset(embaralhado, 0, sizeof embaralhado);
    // Room is left for the file's own line feed after the scrambled line.
    size_t k = embaralharLinhaLog(texto, tamanho, embaralhado, sizeof embaralhado - 1);
    embaralhado[k++] = '\n';
    escreverArquivo(ARQUIVO_LOG_DATA, embaralhado, k);
}

void logData(int nivel, const char* funcao, int linha, const char* format, ...) {
    char mensagem[4096];
    va_list args;
    va_start(args, format);
    vsnprintf(mensagem, 4095, format ? format : "", args);
    va_end(args);
    if (logsDesviados) {
        if (destinoDosLogs) destinoDosLogs(nivel, funcao ? funcao : "(null)", linha, mensagem);
        return;
    }
    char* hora = getCurrentDateTime();
    escreverLinhaDados(hora, nivel, funcao, linha, mensagem);
    liberarHora(hora);
}

static void logComHora(const char* caminho, const char* format, va_list args) {
    char mensagem[4096];
    vsnprintf(mensagem, 4095, format ? format : "", args);
    char* hora = getCurrentDateTime();
    char texto[4096];
    int inicio = snprintf(texto, 4095, "%s # ", hora ? hora : "(null)");
    size_t n = inicio < 0 ? 0 : (size_t)inicio;
    // A page or a library's text in the message writes no line of its own, nor a byte
    // that is no UTF-8: one record, one line. A record cut at 4094 bytes keeps its
    // line feed as its last byte, so the next record never follows on the same line.
    n += escaparTexto(mensagem, strlen(mensagem), texto + n, 4094 - n);
    texto[n++] = '\n';
    texto[n] = '\0';
    platEscreverNaSaida(texto, n);
    escreverArquivo(caminho, texto, n);
    liberarHora(hora);
}

void logDiag(const char* format, ...) {
    va_list args;
    va_start(args, format);
    logComHora(ARQUIVO_LOG_DIAG, format, args);
    va_end(args);
}

void logMain(const char* format, ...) {
    va_list args;
    va_start(args, format);
    logComHora(ARQUIVO_LOG_MAIN, format, args);
    va_end(args);
}

char* getCurrentDateTime() {
    char* texto = (char*)platMalloc(20);
    if (!texto) {
        escreverLinhaDados(HORA_INDISPONIVEL, NIVEL_ERROR, "getCurrentDateTime", 41,
                           "Falha ao alocar memória para dateTimeString.");
        escreverLinhaDados(HORA_INDISPONIVEL, NIVEL_ERROR, "getCurrentDateTime", 42, "retornando null");
        return nullptr;
    }
    memset(texto, 0, 20);
    struct tm local;
    if (platHoraLocal(platAgora(), &local) == 0) strftime(texto, 20, "%b %d %H:%M:%S", &local);
    return texto;
}

void religarLogsDeArquivo() {
    logsDesviados = false;
    destinoDosLogs = nullptr;
}
