/*
 * Checks that the client's program files exist on disk. whrapStackValidarArquivos describes one
 * check per file name and hands them to executarCheck, with validarArquivosTLS as the function
 * that judges each. That function looks the folder up again through getPathVexTls, joins the file
 * name to it and records the outcome, its text and a likely cause in a result. The folder is
 * sought under PROGRAMFILES(X86) first, then under PROGRAMFILES.
 */
#include "platform/plataforma.h"

#include "log/log.h"
#include "log/memoria.h"
#include "log/textos.h"
#include "probes/instalacao.h"
#include "resultados/causas.h"
#include "resultados/execucao_check.h"

// The caller frees the text; NULL means the allocation failed. The buffer starts zeroed and
// callers test its first byte, so an empty path counts as a folder not found.
static char* pastaSob(const char* programas) {
    char* caminho = (char*)logME(1024);
    if (!caminho) return nullptr;
    memset(caminho, 0, 1024);
    concat_strings(caminho, 1024, 5, programas, "\\", "Norvane", "\\", "DEZAVEVUZ");
    return caminho;
}

char* getPathVexTls() {
    const char* F = "getPathVexTls";
    const char* x86 = platGetenv("PROGRAMFILES(X86)");
    if (!x86) {
        logData(NIVEL_WARNING, F, 373, "falha ao encontrar o path arquivos e programas (86x)");
    } else {
        char* caminho = pastaSob(x86);
        // Out of memory ends the search here; only an unset variable or an absent folder leads on
        // to PROGRAMFILES.
        if (!caminho) return nullptr;
        // Ownership of the path passes to the caller, who must free it.
        if (caminho[0] && platExiste(caminho)) return caminho;
        logData(NIVEL_WARNING, F, 399, "falha ao encontrar o diretorio arquivos e programas (86x) %s", caminho);
        free_s(caminho);
    }
    const char* programas = platGetenv("PROGRAMFILES");
    if (!programas) {
        logData(NIVEL_ERROR, F, 406, "falha ao encontrar o path arquivos e programas ");
        logData(NIVEL_ERROR, F, 407, "retornado null");
        return nullptr;
    }
    char* caminho = pastaSob(programas);
    if (!caminho) return nullptr;
    if (caminho[0] && platExiste(caminho)) return caminho;
    logData(NIVEL_ERROR, F, 430, "falha ao encontrar o diretorio arquivos e programas %s", caminho);
    logData(NIVEL_ERROR, F, 431, "retornado null");
    free_s(caminho);
    return nullptr;
}

// Reads both variables afresh, because getPathVexTls returns only NULL and not which places it
// tried. An unset one is named in the message as having no value.
void causaDaPastaAusente(StructDeResultadoValidacao* resultado) {
    const char* x86 = platGetenv("PROGRAMFILES(X86)");
    const char* programas = platGetenv("PROGRAMFILES");
    definirCausa(resultado, CAUSA_CLIENTE_NAO_INSTALADO, nullptr,
                 "a pasta do cliente (Norvane\\DEZAVEVUZ) não existe em %s nem em %s: o cliente não está instalado "
                 "neste PDV, ou não onde o instalador o põe",
                 x86 ? x86 : "PROGRAMFILES(X86) (sem valor)", programas ? programas : "PROGRAMFILES (sem valor)");
}

// descritor.argumento must point to a StructNomeValor, of which only nome is used. NULL comes back
// only when no result could be obtained; if the path buffer or the joining fails, the result is
// returned without a verdict set here.
StructDeResultadoValidacao* validarArquivosTLS(StructDeValidacao descritor) {
    StructNomeValor* arquivo = (StructNomeValor*)descritor.argumento;
    StructDeResultadoValidacao* resultado = addStructDeResultadoValidacaoToGlobalArray();
    if (!resultado) return nullptr;
    char* caminho = (char*)logME(1024);
    if (!caminho) return resultado;
    memset(caminho, 0, 1024);
    char* pasta = getPathVexTls();
    // A missing folder gets its own code and cause, distinct from a missing file, and the file
    // itself is not looked for.
    if (!pasta) {
        logMain("falha ao recuperar o path do vextls para o arquivo %s", arquivo->nome);
        trocarTexto(resultado, mallocString("PATH VEXTLS NOT FOUND"));
        resultado->valido = 0;
        resultado->codigo = RESULT_PATH_NOT_FOUND;
        causaDaPastaAusente(resultado);
        free_s(caminho);
        return resultado;
    }
    if (!concat_strings(caminho, 1024, 3, pasta, "\\", arquivo->nome)) {
        logData(NIVEL_WARNING, "validarArquivosTLS", 88, "falha ao concatenar string");
        free_s(pasta);
        free_s(caminho);
        return resultado;
    }
    if (platExiste(caminho)) {
        logMain("sucesso ao validar %s", caminho);
        trocarTexto(resultado, mallocString(" "));
        resultado->valido = 1;
        resultado->codigo = RESULT_VALID;
        free_s(caminho);
    } else {
        logMain("falha ao validar %s. arquivo nao existe.", caminho);
        // Room for a folder of up to 1023 characters, the limit of pastaSob's buffer, plus the
        // fixed words around it.
        char prefixo[1200];
        snprintf(prefixo, sizeof prefixo, "faltam arquivos do cliente em %s (reinstale o cliente): ", pasta);
        definirCausaDeItem(resultado, CAUSA_ARQUIVOS_AUSENTES, prefixo, arquivo->nome);
        // The path itself becomes the result's text, so this branch does not free caminho, while
        // the successful one does.
        trocarTexto(resultado, caminho);
        resultado->valido = 0;
        resultado->codigo = RESULT_FILE_NOT_FOUND;
    }
    free_s(pasta);
    return resultado;
}

static const char* const arquivosDoCliente[11] = {
    "libcurl.dll",  "libcrypto-1_1.dll", "libssl-1_1.dll", "libzstd.dll",    "msvcr120.dll", "msvcr110.dll",
    "msvcr100.dll", "vexctrser.exe",     "vexsobre.exe",   "dezavevuz.exe", "7za.exe",
};

void whrapStackValidarArquivos() {
    StructNomeValor argumentos[11];
    StructDeValidacao descritores[11];
    for (int i = 0; i < 11; i++) {
        // The descriptor keeps a pointer into argumentos, not a copy. Both arrays are on this
        // stack frame, so the pointers are good only until the function returns.
        argumentos[i] = StructNomeValor{arquivosDoCliente[i], ""};
        descritores[i] = StructDeValidacao{TIPO_ARQUIVO, &argumentos[i], validarArquivosTLS};
    }
    executarCheck(TESTE_CHK_TLS, ACAO_FILES, descritores, 11);
}
