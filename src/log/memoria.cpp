/*
 * Wraps the platform's allocation calls so that a failed block or a null release leaves a line in
 * the data log, while the failure still reaches the caller as NULL.
 */
#include "platform/plataforma.h"

#include "log/log.h"
#include "log/memoria.h"

void logFalhaDeAlocacao() {
    logData(NIVEL_ERROR, "logME", 284, "falha ao alocar memoria");
    logData(NIVEL_ERROR, "logME", 285, "retornando NULL");
}

void* logME(size_t tamanho) {
    void* bloco = platMalloc(tamanho);
    if (!bloco) {
        logFalhaDeAlocacao();
        return nullptr;
    }
    return bloco;
}

void free_s(void* ponteiro) {
    if (ponteiro) {
        platFree(ponteiro);
        return;
    }
    // logData may release a missing timestamp through free_s again; liberarHora's flag ends that
    // after one round.
    logData(NIVEL_WARNING, "free_s", 9, "tentou desalocar um ponteiro nulo");
}

char* mallocString(const char* texto) {
    // A missing text is copied as the empty text: callers use the result as a text.
    if (!texto) texto = "";
    size_t tamanho = strlen(texto);
    char* copia = (char*)platMalloc(tamanho + 1);
    if (!copia) {
        logData(NIVEL_ERROR, "mallocString", 81, "Erro: Falha ao alocar memória.");
        return nullptr;
    }
    memcpy(copia, texto, tamanho + 1);
    return copia;
}
