#include "platform/plataforma.h"

#include <zip.h>

#include "suporte/pacote_zip.h"

const char* nomeBase(const char* caminho) {
    const char* base = caminho;
    for (const char* p = caminho; *p; p++)
        if (*p == '/' || *p == '\\') base = p + 1;
    return base;
}

zip_t* abrirZip(const char* caminho, char* motivo, size_t capacidade) {
    char nativo[4096];
    platCaminhoNativo(caminho, nativo, sizeof nativo);
    if (platEhPasta(caminho)) {
        snprintf(motivo, capacidade, "é uma pasta, não um arquivo zip");
        return nullptr;
    }
    int erro = 0;
    zip_t* arquivo = zip_open(nativo, ZIP_RDONLY | ZIP_CHECKCONS, &erro);
    if (arquivo) return arquivo;
    zip_error_t detalhe;
    zip_error_init_with_code(&detalhe, erro);
    switch (erro) {
        case ZIP_ER_NOENT:
            snprintf(motivo, capacidade, "o arquivo não existe");
            break;
        case ZIP_ER_NOZIP:
            snprintf(motivo, capacidade, "não é um arquivo zip");
            break;
        case ZIP_ER_INCONS:
            snprintf(motivo, capacidade, "é um zip danificado (%s)", zip_error_strerror(&detalhe));
            break;
        case ZIP_ER_OPEN:
        case ZIP_ER_READ:
            snprintf(motivo, capacidade, "não foi possível lê-lo (%s)", zip_error_strerror(&detalhe));
            break;
        default:
            snprintf(motivo, capacidade, "não foi possível abri-lo como zip (%s)", zip_error_strerror(&detalhe));
            break;
    }
    zip_error_fini(&detalhe);
    return nullptr;
}

int64_t procurarEntrada(zip_t* arquivo, const char* nome) {
    zip_int64_t quantidade = zip_get_num_entries(arquivo, 0);
    for (zip_int64_t i = 0; i < quantidade; i++) {
        const char* nomeEntrada = zip_get_name(arquivo, (zip_uint64_t)i, 0);
        if (nomeEntrada && strcmp(nomeBase(nomeEntrada), nome) == 0) return i;
    }
    return -1;
}

int64_t lerBlocoDeEntrada(void* entrada, char* destino, size_t tamanho) {
    return zip_fread((zip_file_t*)entrada, destino, tamanho);
}
