#include "platform/plataforma.h"
#include "platform/plat_thread.h"

#include <zip.h>

#include "bundle/fonte_zip.h"
#include "bundle/pacote.h"
#include "log/gravacao.h"
#include "log/log.h"
#include "log/memoria.h"
#include "log/textos.h"
#include "probes/registro.h"

static int idSeguroParaNome(const char* id) {
    if (!id || !*id) return 0;
    for (const char* p = id; *p; p++) {
        char c = *p;
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))) return 0;
    }
    return 1;
}

void nomeDoZip(const char* id, char* nome) {
    memset(nome, 0, 255);
    // The id comes from the registry: only letters and digits may reach a file name,
    // so that no value can point the write outside the current folder.
    if (idSeguroParaNome(id) && concat_strings(nome, 255, 3, "vxe-", id, ".zip")) return;
    if (id) logData(NIVEL_WARNING, "gerarFiles", 492, "id do tls impróprio para o nome do zip: usando vxe.zip");
    concat_strings(nome, 255, 1, "vxe.zip");
}

// A bundle of an earlier run left under the name this run could not write: it would be
// attached as this run's.
static void removerPacoteAnterior(const char* nomeZip) {
    if (platTipoDeEntrada(nomeZip) == PLAT_ENTRADA_AUSENTE) return;
    if (platRemoverArquivo(nomeZip) == 0)
        logData(NIVEL_WARNING, "adicionarAoZip", 475, "pacote anterior %s removido: não é desta execução", nomeZip);
}

static int ehLetraOuDigito(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
static int ehHexMinusculo(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }

int ehTemporarioDoZip(const char* nome, const char* zip) {
    size_t n = strlen(zip);
    if (strncmp(nome, zip, n) != 0 || nome[n] != '.') return 0;
    const char* resto = nome + n + 1;
    size_t k = strlen(resto);
    // mkstemp's six, or the Windows build's "%08x" of a counter.
    if (k == 6) {
        for (size_t i = 0; i < k; i++)
            if (!ehLetraOuDigito(resto[i])) return 0;
        return 1;
    }
    if (k == 8) {
        for (size_t i = 0; i < k; i++)
            if (!ehHexMinusculo(resto[i])) return 0;
        return 1;
    }
    return 0;
}

struct SobrasDoPacote {
    char zip[255];
    char nomes[16][300];
    int quantidade;
};

static void guardarSobra(const char* nome, int ehPasta, void* contexto) {
    SobrasDoPacote* sobras = (SobrasDoPacote*)contexto;
    if (ehPasta || sobras->quantidade == 16 || strlen(nome) >= sizeof sobras->nomes[0]) return;
    if (ehTemporarioDoZip(nome, sobras->zip)) snprintf(sobras->nomes[sobras->quantidade++], 300, "%s", nome);
}

void limparSobrasDoPacote() {
    SobrasDoPacote sobras;
    sobras.quantidade = 0;
    nomeDoZip(obterIdTls(), sobras.zip);
    if (platListarPasta(".", guardarSobra, &sobras) != 0) return;
    for (int i = 0; i < sobras.quantidade; i++) {
        const char* nome = sobras.nomes[i];
        // Only a plain file of ours: a link under such a name is left alone.
        if (platTipoDeEntrada(nome) != PLAT_ENTRADA_ARQUIVO) continue;
        if (platRemoverArquivo(nome) == 0)
            logData(NIVEL_WARNING, "limparSobrasDoPacote", 20, "%s removido: temporário do zip de uma execução interrompida", nome);
        else
            logData(NIVEL_WARNING, "limparSobrasDoPacote", 22, "%s, temporário do zip de uma execução interrompida, não pôde ser removido", nome);
    }
}

void gerarFiles() {
    // A diag log turned over at its bound still says that a check failed here.
    if (!platExiste(ARQUIVO_LOG_DIAG) && !platExiste(ARQUIVO_LOG_DIAG_ANTIGO)) {
        logMain("--------------------FIM--------------------");
        return;
    }
    logData(NIVEL_INFO, "gerarFiles", 483, "gerarFiles()");
    char nome[255];
    nomeDoZip(obterIdTls(), nome);
    cortarOut();
    cortarDump();
    logMain("--------------------FIM--------------------");
    if (linhasGravadasNaExecucao() == 0) {
        // Not one line of this run reached its logs: a bundle now would carry only what
        // earlier runs left, as if it were this run's.
        char pasta[1024];
        pastaDoArquivo(ARQUIVO_LOG_MAIN, pasta, sizeof pasta);
        fprintf(stderr, "vexdiagnose: pacote de suporte %s não gerado: nenhum log desta execução pôde ser gravado em %s\n",
                nome, pasta);
        fflush(stderr);
        removerPacoteAnterior(nome);
        return;
    }
    adicionarAoZip(nome);
}

struct EntradaDaPasta {
    char nome[1024];
    PlatTipoEntrada tipo;
};

struct ListaDaPasta {
    EntradaDaPasta* entradas;
    size_t quantidade;
    size_t capacidade;
};

static void guardarEntrada(const char* nome, int ehPasta, void* contexto) {
    (void)ehPasta;  // a folder is tried like a file and left out when it cannot be read
    ListaDaPasta* lista = (ListaDaPasta*)contexto;
    char caminho[1024];
    snprintf(caminho, sizeof caminho, "%s\\%s", "logs", nome);
    if (lista->quantidade == lista->capacidade) {
        size_t nova = lista->capacidade ? lista->capacidade * 2 : 16;
        EntradaDaPasta* maior = (EntradaDaPasta*)platRealloc(lista->entradas, nova * sizeof(EntradaDaPasta));
        if (!maior) return;
        lista->entradas = maior;
        lista->capacidade = nova;
    }
    EntradaDaPasta* entrada = &lista->entradas[lista->quantidade++];
    snprintf(entrada->nome, sizeof entrada->nome, "%s", nome);
    entrada->tipo = platTipoDeEntrada(caminho);
}

// Files of the folder held open from the listing until their entry is written; the
// rest are opened again when their entry begins.
static const size_t LIMITE_ARQUIVOS_ABERTOS = 32;

// One file of the logs folder, opened to see that it can be read; NULL (logged) when
// it cannot.
static FILE* abrirParaOZip(const char* caminho) {
    FILE* arquivo = platAbrirArquivoProprio(caminho, "rb");
    if (!arquivo || platTamanhoArquivo(arquivo) < 0) {
        if (arquivo) fclose(arquivo);
        logData(NIVEL_ERROR, "adicionarAoZip", 433, "Error opening file");
        return nullptr;
    }
    return arquivo;
}

// Helpers that deflate the entries' blocks beside the thread writing the archive, one
// per core when there are several.
static unsigned threadsDeCompressao() {
    unsigned nucleos = platQuantidadeNucleos();
    if (nucleos < 2) return 0;
    return nucleos < LIMITE_THREADS_DEFLATE ? nucleos : LIMITE_THREADS_DEFLATE;
}

void adicionarAoZip(const char* nomeZip) {
    const char* F = "adicionarAoZip";
    logData(NIVEL_INFO, F, 399, "%s", "logs");
    logData(NIVEL_INFO, F, 400, "%s", nomeZip);
    ListaDaPasta lista = {nullptr, 0, 0};
    if (platListarPasta("logs", guardarEntrada, &lista) != 0) {
        logData(NIVEL_ERROR, F, 409, "Error opening directory");
        return;
    }
    // The previous bundle goes before this one is written: a run killed while zipping
    // must not leave it under the name, where it passes for this run's.
    if (platTipoDeEntrada(nomeZip) != PLAT_ENTRADA_AUSENTE && platRemoverArquivo(nomeZip) == 0)
        logData(NIVEL_INFO, F, 401, "pacote anterior %s removido antes de gravar o desta execução", nomeZip);
    int erro = 0;
    char nomeNativo[1024];
    platCaminhoNativo(nomeZip, nomeNativo, sizeof nomeNativo);
    // libzip writes the archive to a temporary file beside it and renames it at
    // zip_close, so the zip never stands half-written under its own name.
    zip_t* zip = zip_open(nomeNativo, ZIP_CREATE | ZIP_TRUNCATE, &erro);
    if (!zip) {
        logData(NIVEL_ERROR, F, 417, "Error opening zip file");
        platFree(lista.entradas);
        removerPacoteAnterior(nomeZip);
        return;
    }
    // Without memory for the blocks the library deflates each file itself, still
    // read in blocks, on this thread alone.
    CompressorDeflate* compressor = criarCompressorDeflate(NIVEL_COMPRESSAO_ZIP, threadsDeCompressao());
    size_t abertos = 0;
    for (size_t i = 0; i < lista.quantidade; i++) {
        const char* nome = lista.entradas[i].nome;
        if (strcmp(nome, ".") == 0 || strcmp(nome, "..") == 0) continue;
        // The run's lock file holds nothing; on Windows its locked byte cannot be read.
        if (strcmp(nome, NOME_TRAVA_EXECUCAO) == 0) continue;
        // Only the folder's own plain files: a link planted there would pack whatever it
        // points at, a device or a pipe could hold the run.
        PlatTipoEntrada tipo = lista.entradas[i].tipo;
        if (tipo == PLAT_ENTRADA_LIGACAO || tipo == PLAT_ENTRADA_OUTRA) {
            logData(NIVEL_WARNING, F, 430, "%s fica fora do zip: não é um arquivo comum, é %s", nome,
                    tipo == PLAT_ENTRADA_LIGACAO ? "uma ligação" : "um dispositivo ou outro arquivo especial");
            continue;
        }
        char caminho[1024];
        snprintf(caminho, sizeof caminho, "%s/%s", "logs", nome);
        FILE* arquivo = abrirParaOZip(caminho);
        if (!arquivo) continue;
        if (abertos < LIMITE_ARQUIVOS_ABERTOS) {
            abertos++;
        } else {
            fclose(arquivo);
            arquivo = nullptr;
        }
        // The archive takes the source over; the file is read when the archive is written.
        zip_source_t* fonte = fonteDeArquivoZip(zip, caminho, arquivo, compressor);
        if (!fonte) {
            logData(NIVEL_ERROR, F, 455, "Error creating zip source");
            continue;
        }
        // Our own file names are ASCII; the library marks any other name as it finds it.
        zip_int64_t indice = zip_file_add(zip, nome, fonte, ZIP_FL_OVERWRITE);
        if (indice < 0) {
            logData(NIVEL_ERROR, F, 462, "Error adding file to zip");
            zip_source_free(fonte);
            continue;
        }
        if (!compressor) zip_set_file_compression(zip, (zip_uint64_t)indice, ZIP_CM_DEFLATE, NIVEL_COMPRESSAO_ZIP);
    }
    platFree(lista.entradas);
    if (zip_close(zip) < 0) {
        logData(NIVEL_ERROR, F, 472, "Error closing zip file");
        zip_error_t* causa = zip_get_error(zip);
        int erroSistema = zip_error_system_type(causa) == ZIP_ET_SYS ? zip_error_code_system(causa) : 0;
        logData(NIVEL_ERROR, F, 473, "o zip %s não pôde ser gravado: %s", nomeZip, zip_error_strerror(causa));
        relatarFalhaDeGravacao(nomeZip, erroSistema ? erroSistema : EIO);
        zip_discard(zip);
        removerPacoteAnterior(nomeZip);
    }
    liberarCompressorDeflate(compressor);
    logData(NIVEL_INFO, F, 474, "fim do zip");
}
