/*
 * Opens a support zip and serves its entries through one interface over two sources: libzip when
 * the archive is intact, the local headers when libzip finds no zip in it. abrirPacote chooses the
 * source and fills the same array of entries for both, so a search by name need not know which it
 * was. The index found there opens a reading, which is then drawn in blocks until 0 or a negative
 * result. Readings use the package's handles and entries, so they must be closed before it.
 */
#include "platform/plataforma.h"

#include <zip.h>

#include "log/memoria.h"
#include "log/textos.h"
#include "suporte/pacote_zip.h"

// After a successful opening just one of doZip and local is set, and it decides which side reads
// and closes. The error text belongs to the reading, so it lasts until that is closed.
struct LeituraEntrada {
    zip_file_t* doZip;
    LeituraLocal* local;
    char erro[256];
};

// The result points into caminho and lives only as long as it does.
const char* nomeBase(const char* caminho) { return caminho + tamanhoDaPasta(caminho); }

// The names libzip gives belong to its archive; the copy gives each entry one of its own, which
// fecharPacote frees in the same way for both kinds of package.
static char* copiaDoNome(const char* nome) {
    size_t n = strlen(nome);
    char* copia = (char*)logME(n + 1);
    if (copia) memcpy(copia, nome, n + 1);
    return copia;
}

// The entries of an intact zip, as its central directory lists them.
static int listarDoZip(Pacote* pacote) {
    zip_int64_t quantidade = zip_get_num_entries(pacote->zip, 0);
    if (quantidade < 0) quantidade = 0;
    // An empty zip still gets room for one entry, so a null here means lack of memory and not an
    // empty list.
    pacote->entradas = (InfoEntrada*)logME(sizeof(InfoEntrada) * (size_t)(quantidade ? quantidade : 1));
    if (!pacote->entradas) return 0;
    for (zip_int64_t i = 0; i < quantidade; i++) {
        // The count grows only when an entry is complete, so after a failure fecharPacote frees
        // just the names that exist. It also keeps step with i, which makes a position in this
        // array the index libzip knows.
        InfoEntrada* e = &pacote->entradas[pacote->quantidade];
        memset(e, 0, sizeof *e);
        zip_stat_t st;
        zip_stat_init(&st);
        // An entry the directory can't describe still keeps its place, unnamed.
        int descrita = zip_stat_index(pacote->zip, (zip_uint64_t)i, 0, &st) == 0;
        // Each field is used only if libzip marks it as valid; a missing name becomes an empty
        // string, never null, because the search compares names without checking.
        e->nome = copiaDoNome(descrita && (st.valid & ZIP_STAT_NAME) && st.name ? st.name : "");
        if (!e->nome) return 0;
        e->tamanho = descrita && (st.valid & ZIP_STAT_SIZE) ? st.size : 0;
        e->comprimido = descrita && (st.valid & ZIP_STAT_COMP_SIZE) ? st.comp_size : 0;
        e->inteira = 1;
        e->presentes = e->comprimido;
        struct tm local;
        // The zip keeps a local time; the library hands it over as calendar time.
        if (descrita && (st.valid & ZIP_STAT_MTIME) && platHoraLocal(st.mtime, &local) == 0)
            e->modificada = DataCivil{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                                      local.tm_hour, local.tm_min, local.tm_sec};
        pacote->quantidade++;
    }
    return 1;
}

// A cut zip begins like any other: with the local header of its first entry.
static int comecaComoZip(FILE* arquivo) {
    unsigned char assinatura[4];
    if (platPosicionarArquivo(arquivo, 0) != 0 || fread(assinatura, 1, 4, arquivo) != 4) return 0;
    return memcmp(assinatura, "PK\x03\x04", 4) == 0;
}

// Closes either kind of package, or one only partly opened, relying on the zeros it was created
// with. zip_discard closes the archive without writing anything back.
void fecharPacote(Pacote* pacote) {
    if (!pacote) return;
    if (pacote->zip) zip_discard(pacote->zip);
    if (pacote->arquivo) fclose(pacote->arquivo);
    for (int64_t i = 0; i < pacote->quantidade; i++) free_s(pacote->entradas[i].nome);
    if (pacote->entradas) free_s(pacote->entradas);
    free_s(pacote);
}

// Releases the package and returns null, so that a caller can report the failure and return in one
// statement.
static Pacote* semMemoria(Pacote* pacote, char* motivo, size_t capacidade) {
    snprintf(motivo, capacidade, "sem memória para ler o zip");
    fecharPacote(pacote);
    return nullptr;
}

// A zip without its central directory: read through its local headers, when its
// first one is there.
static Pacote* abrirTruncado(Pacote* pacote, const char* caminho, char* motivo, size_t capacidade) {
    // From here on the package is this function's to release: each failure closes it, and the
    // caller must not touch it again.
    pacote->arquivo = platAbrirArquivo(caminho, "rb");
    if (!pacote->arquivo || !comecaComoZip(pacote->arquivo)) {
        snprintf(motivo, capacidade, "não é um arquivo zip");
        fecharPacote(pacote);
        return nullptr;
    }
    pacote->truncado = 1;
    // The size has to be known before the headers are read, since each of their bounds is checked
    // against it.
    pacote->tamanhoArquivo = platTamanhoArquivo(pacote->arquivo);
    int lidas = lerCabecalhosLocais(pacote);
    if (lidas < 0) return semMemoria(pacote, motivo, capacidade);
    if (lidas == 0) {
        // The message is composed before the package is closed because its last part, the reason
        // the listing stopped, is kept inside it.
        snprintf(motivo, capacidade, "é um zip truncado (%lld bytes) sem nenhuma entrada legível: %s",
                 (long long)pacote->tamanhoArquivo, pacote->fimDosCabecalhos);
        fecharPacote(pacote);
        return nullptr;
    }
    return pacote;
}

Pacote* abrirPacote(const char* caminho, char* motivo, size_t capacidade) {
    if (platEhPasta(caminho)) {
        snprintf(motivo, capacidade, "é uma pasta, não um arquivo zip");
        return nullptr;
    }
    Pacote* pacote = (Pacote*)logME(sizeof(Pacote));
    if (!pacote) {
        snprintf(motivo, capacidade, "sem memória para ler o zip");
        return nullptr;
    }
    memset(pacote, 0, sizeof *pacote);
    char nativo[4096];
    platCaminhoNativo(caminho, nativo, sizeof nativo);
    int erro = 0;
    // ZIP_CHECKCONS asks libzip for stricter consistency checks, whose failure comes back as
    // ZIP_ER_INCONS and is reported below as a damaged zip.
    pacote->zip = zip_open(nativo, ZIP_RDONLY | ZIP_CHECKCONS, &erro);
    if (pacote->zip) {
        if (!listarDoZip(pacote)) return semMemoria(pacote, motivo, capacidade);
        return pacote;
    }
    // The library finds no end record in a zip cut short, and takes it for no zip.
    if (erro == ZIP_ER_NOZIP) return abrirTruncado(pacote, caminho, motivo, capacidade);
    // Nothing was opened or listed at this point, so freeing the structure is enough.
    free_s(pacote);
    zip_error_t detalhe;
    zip_error_init_with_code(&detalhe, erro);
    switch (erro) {
        case ZIP_ER_NOENT:
            snprintf(motivo, capacidade, "o arquivo não existe");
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
    // Released only after the switch, since the texts of zip_error_strerror belong to this object.
    zip_error_fini(&detalhe);
    return nullptr;
}

// Two full passes, so an exact match late in the list beats an earlier partial one: with "x/a.log"
// at 0 and "a.log" at 1, "a.log" gives 1. With the first alone it gives 0.
int64_t procurarEntrada(const Pacote* pacote, const char* nome) {
    // The name exactly as the program packs it wins over any other path ending in it
    // (a "../vexdiagnose.log" put beside the real one).
    for (int64_t i = 0; i < pacote->quantidade; i++)
        if (strcmp(pacote->entradas[i].nome, nome) == 0) return i;
    for (int64_t i = 0; i < pacote->quantidade; i++)
        if (strcmp(nomeBase(pacote->entradas[i].nome), nome) == 0) return i;
    return -1;
}

// The index is used as it comes, so a -1 from procurarEntrada must be dealt with before the call.
LeituraEntrada* abrirLeituraEntrada(Pacote* pacote, int64_t indice, char* motivo, size_t capacidade) {
    LeituraEntrada* leitura = (LeituraEntrada*)logME(sizeof(LeituraEntrada));
    if (!leitura) {
        snprintf(motivo, capacidade, "sem memória");
        return nullptr;
    }
    memset(leitura, 0, sizeof *leitura);
    if (pacote->zip) {
        leitura->doZip = zip_fopen_index(pacote->zip, (zip_uint64_t)indice, 0);
        if (!leitura->doZip) snprintf(motivo, capacidade, "%s", zip_strerror(pacote->zip));
    } else {
        // The reading keeps this pointer into the array of entries, which is not resized once the
        // package is open.
        leitura->local = abrirLeituraLocal(pacote, &pacote->entradas[indice], motivo, capacidade);
    }
    if (!leitura->doZip && !leitura->local) {
        free_s(leitura);
        return nullptr;
    }
    return leitura;
}

// Takes a void* so that it fits the generic block-reading callback; origem must be a
// LeituraEntrada.
int64_t lerBlocoDeEntrada(void* origem, char* destino, size_t tamanho) {
    LeituraEntrada* leitura = (LeituraEntrada*)origem;
    if (leitura->local) return lerBlocoLocal(leitura->local, destino, tamanho, leitura->erro, sizeof leitura->erro);
    int64_t n = zip_fread(leitura->doZip, destino, tamanho);
    // The text is copied at once into the reading, where erroDaLeitura finds it whichever side
    // failed.
    if (n < 0) snprintf(leitura->erro, sizeof leitura->erro, "%s", zip_file_strerror(leitura->doZip));
    return n;
}

// Empty until a read fails, thanks to the zeros set at opening.
const char* erroDaLeitura(const LeituraEntrada* leitura) { return leitura->erro; }

void fecharLeituraEntrada(LeituraEntrada* leitura) {
    if (!leitura) return;
    if (leitura->doZip) zip_fclose(leitura->doZip);
    if (leitura->local) fecharLeituraLocal(leitura->local);
    free_s(leitura);
}
