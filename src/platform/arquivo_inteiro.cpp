#include "platform/plataforma.h"

// One implementation over the layer's own open and size, which each system has: the
// file-open and allocation calls go through the table, so tests reach every failure.

static PlatArquivoLido falhou(int falha, int erro) {
    PlatArquivoLido lido = {nullptr, 0, falha, erro};
    return lido;
}

PlatArquivoLido platLerArquivoInteiro(const char* caminho, int64_t maximo, int opcoes) {
    // A folder opens as a file on some systems.
    if (platEhPasta(caminho)) return falhou(PLAT_LEITURA_ABRIR, EISDIR);
    FILE* arquivo = platAbrirArquivo(caminho, "rb");
    if (!arquivo) return falhou(PLAT_LEITURA_ABRIR, errno ? errno : EIO);
    int64_t bytes = platTamanhoArquivo(arquivo);
    PlatArquivoLido lido = {nullptr, 0, PLAT_LEITURA_OK, 0};
    if (bytes < 0) lido = falhou(PLAT_LEITURA_TAMANHO, errno ? errno : EIO);
    else if (bytes == 0 && (opcoes & PLAT_LER_VAZIO_FALHA)) lido = falhou(PLAT_LEITURA_VAZIO, 0);
    else if (bytes > maximo) lido = falhou(PLAT_LEITURA_GRANDE, EFBIG);
    else if ((uint64_t)bytes >= (uint64_t)SIZE_MAX) lido = falhou(PLAT_LEITURA_MEMORIA, ENOMEM);
    else if (!(lido.dados = (char*)platMalloc((size_t)bytes + 1))) lido = falhou(PLAT_LEITURA_MEMORIA, ENOMEM);
    else if (fread(lido.dados, 1, (size_t)bytes, arquivo) != (size_t)bytes) {
        int erro = errno ? errno : EIO;
        platFree(lido.dados);
        lido = falhou(PLAT_LEITURA_INCOMPLETA, erro);
    } else {
        lido.dados[bytes] = '\0';
        lido.tamanho = (size_t)bytes;
    }
    fclose(arquivo);
    return lido;
}
