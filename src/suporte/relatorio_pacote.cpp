/*
 * Turns one support bundle, a zip of logs, into a single JSON object. relatorioDoPacote drives it:
 * it lists the zip's entries, has lerParte stream each known one through its summarizer, then
 * joins the summaries, dates their year-less timestamps and compares the parts with one another.
 * Findings go through problema, which fills the shared problemas list and raises *danificado, so a
 * damaged bundle still gives a report. Order matters: ISO forms are added before the run's date is
 * copied from them, and the zip stays open until the last check on its entries.
 */
#include "platform/plataforma.h"

#include <cjson/cJSON.h>

#include "log/memoria.h"
#include "suporte/pacote_zip.h"
#include "suporte/relatorio_pacote.h"

// Indexed by ParteDoPacote, so both lists must keep the same order.
static const char* const ENTRADAS_DO_PACOTE[5] = {ENTRADA_LOG_MAIN, ENTRADA_LOG_DIAG, ENTRADA_LOG_DATA,
                                                  ENTRADA_EXTRATO_OUT, ENTRADA_EXTRATO_DUMP};

// The order carries meaning: parts up to PARTE_DADOS are logs that may have an old file, and the
// two extracts come after them. Loops and nomeDoAntigo compare against these bounds, so a new part
// has to go on the right side.
enum ParteDoPacote { PARTE_MAIN, PARTE_DIAG, PARTE_DADOS, PARTE_EXTRATO_OUT, PARTE_EXTRATO_DUMP };

// "vxe-" + id + ".zip", the name the program gives the bundle; the id is letters and
// digits only. 0 when the name has another form.
static int idDoNome(const char* nome, char* id, size_t capacidade) {
    size_t n = strlen(nome);
    // The prefix and the suffix take four bytes each, so a name of eight or fewer leaves no id:
    // "vxe-.zip" is refused here.
    if (n <= 8 || strncmp(nome, "vxe-", 4) != 0 || strcmp(nome + n - 4, ".zip") != 0) return 0;
    // For "vxe-AB12.zip", n is 12 and the id is the 4 bytes from position 4.
    size_t tamanho = n - 8;
    // An id as long as the buffer is refused, since the closing NUL needs a byte too.
    if (tamanho >= capacidade) return 0;
    for (size_t i = 0; i < tamanho; i++) {
        char c = nome[4 + i];
        // This also turns away names changed by a copy: "vxe-a (1).zip" would give the id "a (1)",
        // whose space and brackets fail the test.
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))) return 0;
    }
    memcpy(id, nome + 4, tamanho);
    id[tamanho] = '\0';
    return 1;
}

static void problema(cJSON* problemas, int* danificado, const char* formato, ...) PLAT_FORMATO_PRINTF(3, 4);
// Adds one formatted message to the report's list and raises the flag. The flag is only set here,
// not cleared, so one problem marks the whole report.
static void problema(cJSON* problemas, int* danificado, const char* formato, ...) {
    char texto[1024];
    va_list args;
    va_start(args, formato);
    // A message over 1023 bytes is cut. The cut may split a UTF-8 character, and textoJson below
    // then replaces the broken bytes, so the JSON stays valid.
    vsnprintf(texto, sizeof texto, formato, args);
    va_end(args);
    cJSON_AddItemToArray(problemas, textoJson(texto, strlen(texto)));
    *danificado = 1;
}

// The old file the program turns a full log into (vexdiagnose.data.1), which the
// bundle packs beside it; the extracts have none.
static void nomeDoAntigo(ParteDoPacote parte, char* nome, size_t capacidade) {
    // Writes an empty name for an extract, which lerParte takes as "no old file to look for".
    if (parte > PARTE_DADOS) nome[0] = '\0';
    else snprintf(nome, capacidade, "%s.1", ENTRADAS_DO_PACOTE[parte]);
}

// Gives NULL both for an absent entry and for one that fails to open, but only the failure is
// recorded as a problem. A missing entry is judged later, by conferirEntradas, which knows which
// ones may be missing.
static LeituraEntrada* abrirParaLer(Pacote* pacote, int64_t indice, const char* nome, cJSON* problemas,
                                    int* danificado) {
    if (indice < 0) return nullptr;
    char motivo[256] = "";
    LeituraEntrada* entrada = abrirLeituraEntrada(pacote, indice, motivo, sizeof motivo);
    if (!entrada) problema(problemas, danificado, "a entrada %s não pôde ser aberta: %s", nome, motivo);
    return entrada;
}

// The summary of one entry, read in place; NULL when the entry is absent. A log's old
// file, when packed, is read first, as the start of the same log. *referencia gets the
// time the entry was packed, which dates its year-less timestamps.
static cJSON* lerParte(Pacote* pacote, ParteDoPacote parte, cJSON* problemas, int* danificado, char** idDatagramas,
                       DataCivil* referencia) {
    const char* nome = ENTRADAS_DO_PACOTE[parte];
    char antigo[64];
    nomeDoAntigo(parte, antigo, sizeof antigo);
    *referencia = DataCivil{};
    int64_t indice = procurarEntrada(pacote, nome);
    // -1 stands for an absent old file, the same as a search that finds nothing, so the tests
    // below treat both alike.
    int64_t indiceAntigo = antigo[0] ? procurarEntrada(pacote, antigo) : -1;
    if (indice < 0 && indiceAntigo < 0) return nullptr;
    *referencia = pacote->entradas[indice >= 0 ? indice : indiceAntigo].modificada;
    // Each file is opened on its own, so when one of the two is unreadable the log is still
    // summarized from the other.
    LeituraEntrada* velha = abrirParaLer(pacote, indiceAntigo, antigo, problemas, danificado);
    LeituraEntrada* nova = abrirParaLer(pacote, indice, nome, problemas, danificado);
    // Reached with neither open only when each one present failed; the problems are already
    // recorded and there is nothing to close.
    if (!velha && !nova) return nullptr;
    // Where the lines end: the log, or its old file alone.
    const char* nomeDoFim = nova ? nome : antigo;
    LeitorLinhas leitor;
    cJSON* resumo = nullptr;
    // The reader starts on the old file when there is one, so that lines arrive oldest first and
    // the summarizers see one continuous log.
    if (iniciarLeitorLinhas(&leitor, lerBlocoDeEntrada, velha ? velha : nova)) {
        // The newer file is chained before any summarizer runs, because the summarizers take just
        // the reader and know nothing of two files.
        if (velha && nova) seguirCom(&leitor, lerBlocoDeEntrada, nova);
        switch (parte) {
            case PARTE_MAIN: resumo = resumirLogPrincipal(&leitor); break;
            case PARTE_DIAG: resumo = resumirLogDiag(&leitor); break;
            // Only the data log yields an id, so the other parts may be called with a null
            // idDatagramas.
            case PARTE_DADOS: resumo = resumirLogDados(&leitor, idDatagramas); break;
            case PARTE_EXTRATO_OUT: resumo = resumirExtrato(&leitor, 0); break;
            case PARTE_EXTRATO_DUMP: resumo = resumirExtrato(&leitor, 1); break;
        }
        // A failure in the old file does not stop the reading: the lines got from it are kept and
        // the summary goes on into the newer file. The message therefore names the old file and
        // how many lines it gave.
        if (leitor.erroNaPrimeira)
            problema(problemas, danificado,
                     "a entrada %s não pôde ser lida até o fim (%s); o resumo leu dela %lld linhas e seguiu com %s",
                     antigo, erroDaLeitura(velha), (long long)leitor.linhasDaPrimeira, nome);
        if (leitor.erro)
            problema(problemas, danificado, "a entrada %s não pôde ser lida até o fim (%s); o resumo vai até a linha %lld",
                     nomeDoFim, erroDaLeitura(nova ? nova : velha),
                     (long long)(leitor.numero - (leitor.naSeguinte ? leitor.linhasDaPrimeira : 0)));
        // One counter covers both files, so with two open the message names both instead of
        // blaming one.
        if (leitor.linhasCortadas && velha && nova)
            problema(problemas, danificado, "as entradas %s e %s têm %lld linhas longas demais, lidas cortadas",
                     antigo, nome, (long long)leitor.linhasCortadas);
        else if (leitor.linhasCortadas)
            problema(problemas, danificado, "a entrada %s tem %lld linhas longas demais, lidas cortadas", nomeDoFim,
                     (long long)leitor.linhasCortadas);
    } else {
        problema(problemas, danificado, "sem memória para ler a entrada %s", nomeDoFim);
    }
    // Closing comes after the messages above, which still ask the open entries for their error
    // text. Either entry may be null here.
    encerrarLeitorLinhas(&leitor);
    fecharLeituraEntrada(velha);
    fecharLeituraEntrada(nova);
    return resumo;
}

// An empty text becomes JSON null, so a reader of the report tests a single form of "unknown".
static cJSON* textoOuNulo(const char* texto) { return texto && *texto ? cJSON_CreateString(texto) : cJSON_CreateNull(); }

// Lists the zip's entries as they are, known or not, and on the side counts the known names found
// and collects the missing ones. The caller owns both lists.
static cJSON* listarEntradas(const Pacote* pacote, int* conhecidas, cJSON** ausentes) {
    cJSON* lista = cJSON_CreateArray();
    for (int64_t i = 0; i < pacote->quantidade; i++) {
        const InfoEntrada* e = &pacote->entradas[i];
        cJSON* item = cJSON_CreateObject();
        // A zip may hold names that are not valid UTF-8, hence textoJson and not a plain cJSON
        // string.
        cJSON_AddItemToObject(item, "nome", textoJson(e->nome, strlen(e->nome)));
        // JSON numbers are doubles here, exact for sizes up to 2^53 bytes.
        cJSON_AddNumberToObject(item, "tamanho", (double)e->tamanho);
        cJSON_AddNumberToObject(item, "comprimido", (double)e->comprimido);
        // Twenty bytes hold a form such as "2024-12-19T05:35:49", 19 characters and the NUL.
        char iso[20];
        escreverIso(&e->modificada, iso);
        cJSON_AddItemToObject(item, "modificadaIso", textoOuNulo(iso));
        cJSON_AddBoolToObject(item, "inteira", e->inteira);
        cJSON_AddNumberToObject(item, "comprimidoPresente", (double)e->presentes);
        cJSON_AddItemToArray(lista, item);
    }
    *conhecidas = 0;
    *ausentes = cJSON_CreateArray();
    // Only the five main names count. A log present just as its old ".1" file is still put among
    // the missing, though lerParte can read it.
    for (const char* nome : ENTRADAS_DO_PACOTE) {
        if (procurarEntrada(pacote, nome) >= 0) (*conhecidas)++;
        else cJSON_AddItemToArray(*ausentes, cJSON_CreateString(nome));
    }
    return lista;
}

// Beside the timestamp at chave, its ISO 8601 form (chave + "Iso"), dated by the
// reference; null when it can't be dated.
static void acrescentarIso(cJSON* objeto, const char* chave, const DataCivil* referencia) {
    cJSON* item = objeto ? cJSON_GetObjectItemCaseSensitive(objeto, chave) : nullptr;
    // A key that is missing altogether gets no "Iso" companion; one that is null gets a null
    // companion, so the two keys appear together.
    if (!cJSON_IsString(item) && !cJSON_IsNull(item)) return;
    char nome[64], iso[20] = "";
    snprintf(nome, sizeof nome, "%sIso", chave);
    DataCivil data;
    // When the text can't be dated, iso keeps its empty start and textoOuNulo below writes null.
    if (cJSON_IsString(item) && dataDeHoraLog(item->valuestring, strlen(item->valuestring), referencia, &data))
        escreverIso(&data, iso);
    cJSON_AddItemToObject(objeto, nome, textoOuNulo(iso));
}

static void acrescentarIsoEmCada(cJSON* lista, const char* chave, const DataCivil* referencia) {
    cJSON* item;
    // A null list is simply not walked. The new key goes into each item and not into the list, so
    // the walk is not disturbed.
    cJSON_ArrayForEach(item, lista) acrescentarIso(item, chave, referencia);
}

// Accepts a null object, so that lookups can be nested, as in em(em(dados, "ultimaExecucao"),
// "zip"), and give NULL when any step is missing.
static cJSON* em(cJSON* objeto, const char* nome) {
    return objeto ? cJSON_GetObjectItemCaseSensitive(objeto, nome) : nullptr;
}

// The start of the last round of checks in the main log; without a round, the
// program's start there; without a main log, the data log's last run.
static void definirDataDaExecucao(cJSON* relatorio, cJSON* execucao, cJSON* ultimaDados) {
    // In order of preference; entries may be null, which em passes over.
    cJSON* fontes[] = {em(execucao, "rodada"), execucao, ultimaDados};
    for (cJSON* fonte : fontes) {
        cJSON* hora = em(fonte, "inicio");
        cJSON* iso = em(fonte, "inicioIso");
        // A source without a textual start is skipped, and the first one that has it settles the
        // date alone, even if its ISO form is null.
        if (!cJSON_IsString(hora)) continue;
        // The report already holds both keys as null at its head, and replacing them keeps them
        // there. The value is duplicated because the original still belongs to its part, and a
        // cJSON node can have only one owner.
        cJSON_ReplaceItemInObjectCaseSensitive(relatorio, "dataDaExecucao", cJSON_Duplicate(hora, 0));
        if (iso) cJSON_ReplaceItemInObjectCaseSensitive(relatorio, "dataDaExecucaoIso", cJSON_Duplicate(iso, 0));
        return;
    }
}

// The ids a bundle carries: its file's name (vxe-ID.zip), the syslog datagrams its data
// log copies, and the name the program gave the zip when it packed it. A bundle whose
// ids differ holds another PDV's logs, or was renamed after another.
static void conferirIds(const char* doNome, const char* dosDatagramas, const cJSON* zipDoPrograma,
                        cJSON* problemas, int* danificado) {
    char doPrograma[256];
    // The name from the data log counts only when it has the vxe-ID.zip form; otherwise there is
    // no id to compare.
    int temDoPrograma = cJSON_IsString(zipDoPrograma) &&
                        idDoNome(zipDoPrograma->valuestring, doPrograma, sizeof doPrograma);
    if (doNome && dosDatagramas && strcmp(doNome, dosDatagramas) != 0)
        problema(problemas, danificado, "o nome do arquivo diz o id %s, mas os datagramas do log de dados dizem %s",
                 doNome, dosDatagramas);
    if (doNome && temDoPrograma && strcmp(doNome, doPrograma) != 0)
        problema(problemas, danificado, "o nome do arquivo diz o id %s, mas o programa deu ao pacote o nome %s", doNome,
                 zipDoPrograma->valuestring);
    // Compared only when the file's name gives no id. With one, the two tests above already expose
    // a difference: for ids A, B and C from name, datagrams and program, they report A against B
    // and A against C.
    if (!doNome && dosDatagramas && temDoPrograma && strcmp(dosDatagramas, doPrograma) != 0)
        problema(problemas, danificado, "os datagramas do log de dados dizem o id %s, mas o programa deu ao pacote o nome %s",
                 dosDatagramas, zipDoPrograma->valuestring);
}

// Entries whose last path component is one of the program's names but that the report
// did not read: another of the same name was taken (the exact one first). Each is named,
// so that a path such as "../vexdiagnose.log" never passes unseen.
static void conferirNomesRepetidos(const Pacote* pacote, cJSON* problemas, int* danificado) {
    // One slot for each log, indexed by part: PARTE_MAIN to PARTE_DADOS are 0 to 2.
    char antigos[3][64];
    for (int parte = PARTE_MAIN; parte <= PARTE_DADOS; parte++)
        nomeDoAntigo((ParteDoPacote)parte, antigos[parte], sizeof antigos[parte]);
    const char* nomes[8] = {ENTRADAS_DO_PACOTE[0], ENTRADAS_DO_PACOTE[1], ENTRADAS_DO_PACOTE[2], ENTRADAS_DO_PACOTE[3],
                            ENTRADAS_DO_PACOTE[4], antigos[0],            antigos[1],            antigos[2]};
    for (const char* nome : nomes) {
        // The same search lerParte makes, so this index is the entry whose lines went into the
        // summary.
        int64_t lida = procurarEntrada(pacote, nome);
        if (lida < 0) continue;
        for (int64_t i = 0; i < pacote->quantidade; i++) {
            const char* outra = pacote->entradas[i].nome;
            // Compares the last path component, so "../vexdiagnose.log" matches "vexdiagnose.log"
            // when another entry was the one taken.
            if (i == lida || strcmp(nomeBase(outra), nome) != 0) continue;
            problema(problemas, danificado,
                     "a entrada \"%s\" tem o nome de %s, mas o resumo leu a entrada \"%s\"; esta ficou de fora", outra,
                     nome, pacote->entradas[lida].nome);
        }
    }
}

// The program always packs its three logs (a bundle is only made when the diag log
// exists), and an extract whenever its cut kept lines, as the data log tells.
static void conferirEntradas(const Pacote* pacote, cJSON* dados, cJSON* problemas, int* danificado) {
    for (int parte = PARTE_MAIN; parte <= PARTE_DADOS; parte++) {
        // A log turned over at its bound and not written since (a diag log) is packed
        // as its old file alone.
        char antigo[64];
        nomeDoAntigo((ParteDoPacote)parte, antigo, sizeof antigo);
        if (procurarEntrada(pacote, ENTRADAS_DO_PACOTE[parte]) < 0 && procurarEntrada(pacote, antigo) < 0)
            problema(problemas, danificado, "falta a entrada %s, que o programa sempre põe no pacote",
                     ENTRADAS_DO_PACOTE[parte]);
    }
    // Line counts keyed by extract name. Without a data log or a last run this is null, and the
    // loop below then finds nothing to complain about.
    cJSON* cortadas = em(em(dados, "ultimaExecucao"), "linhasDosExtratos");
    for (int parte = PARTE_EXTRATO_OUT; parte <= PARTE_EXTRATO_DUMP; parte++) {
        const cJSON* linhas = em(cortadas, ENTRADAS_DO_PACOTE[parte]);
        // An absent extract is normal when no lines were cut for it, so only a positive count
        // makes its absence a problem.
        if (cJSON_IsNumber(linhas) && linhas->valuedouble > 0 && procurarEntrada(pacote, ENTRADAS_DO_PACOTE[parte]) < 0)
            problema(problemas, danificado, "falta a entrada %s: a execução cortou %.0f linhas do log do cliente para ela",
                     ENTRADAS_DO_PACOTE[parte], linhas->valuedouble);
    }
}

// Marks the failed checks of the main log's last round of checks. Only an interactive
// run writes diag lines, one per failed check as it fails: those of the round are the
// diag log's last lines, with the names the main log gives its failures, dated from the
// round's start on.
static void marcarUltimaRodada(cJSON* execucao, cJSON* diag, cJSON* dados) {
    cJSON* checks = diag ? cJSON_GetObjectItemCaseSensitive(diag, "checksFalhos") : nullptr;
    if (!checks) return;
    int total = cJSON_GetArraySize(checks);
    // Every check gets the key as false first, so the early returns below leave a complete list
    // with nothing marked.
    for (int i = 0; i < total; i++) cJSON_AddBoolToObject(cJSON_GetArrayItem(checks, i), "daUltimaRodada", 0);
    cJSON* rodada = execucao ? cJSON_GetObjectItemCaseSensitive(execucao, "rodada") : nullptr;
    if (!cJSON_IsObject(rodada)) return;
    cJSON* ultima = dados ? cJSON_GetObjectItemCaseSensitive(dados, "ultimaExecucao") : nullptr;
    cJSON* modo = ultima ? cJSON_GetObjectItemCaseSensitive(ultima, "modo") : nullptr;
    // A silent run writes no diag lines, so the last ones in the file belong to some earlier run
    // and must not be marked.
    if (cJSON_IsString(modo) && strcmp(modo->valuestring, "silencioso") == 0) return;
    cJSON* falhas = cJSON_GetObjectItemCaseSensitive(rodada, "falhas");
    cJSON* inicio = cJSON_GetObjectItemCaseSensitive(rodada, "inicio");
    int64_t desde = 0;
    // If the round's start can't be parsed, the comparison by time is left out and the names alone
    // decide.
    int temInicio = cJSON_IsString(inicio) && ordinalHoraLog(inicio->valuestring, strlen(inicio->valuestring), &desde);
    int k = cJSON_GetArraySize(falhas);
    // With more failures in the main log than lines in the diag log, the tail can't correspond to
    // the round.
    if (k == 0 || k > total) return;
    for (int j = 0; j < k; j++) {
        cJSON* check = cJSON_GetArrayItem(checks, total - k + j);
        cJSON* teste = cJSON_GetObjectItemCaseSensitive(check, "teste");
        cJSON* acao = cJSON_GetObjectItemCaseSensitive(check, "acao");
        cJSON* falha = cJSON_GetArrayItem(falhas, j);
        cJSON* hora = cJSON_GetObjectItemCaseSensitive(check, "hora");
        // Any mismatch in the loop gives up on the whole round: marking just some lines would
        // present a guess as a fact.
        if (!cJSON_IsString(teste) || !cJSON_IsString(acao) || !cJSON_IsString(falha) || !cJSON_IsString(hora)) return;
        char nome[512];
        // Rebuilds the form in which the main log names a failure: the test, a space, the action.
        snprintf(nome, sizeof nome, "%s %s", teste->valuestring, acao->valuestring);
        if (strcmp(nome, falha->valuestring) != 0) return;
        int64_t quando = 0;
        // A line dated before the round began comes from an earlier one, even though its name
        // matches.
        if (temInicio && ordinalHoraLog(hora->valuestring, strlen(hora->valuestring), &quando) && quando < desde) return;
    }
    // Marking waits for a second pass, once all k pairs have matched. Replacing is needed because
    // each check already has the key.
    for (int j = 0; j < k; j++)
        cJSON_ReplaceItemInObjectCaseSensitive(cJSON_GetArrayItem(checks, total - k + j), "daUltimaRodada",
                                               cJSON_CreateTrue());
}

// Opens the file a second time just for its size; -1 when it can't be opened, and that value goes
// into the report as it is.
static int64_t tamanhoDoArquivo(const char* caminho) {
    FILE* f = platAbrirArquivo(caminho, "rb");
    if (!f) return -1;
    int64_t tamanho = platTamanhoArquivo(f);
    fclose(f);
    return tamanho;
}

static void problemaDoTruncado(const Pacote* pacote, cJSON* problemas, int* danificado) {
    int64_t inteiras = 0;
    // inteira is added as 0 or 1, which makes the sum the number of whole entries.
    for (int64_t i = 0; i < pacote->quantidade; i++) inteiras += pacote->entradas[i].inteira;
    problema(problemas, danificado,
             "o zip está truncado (um anexo cortado no caminho?): termina em %lld bytes, sem o diretório central; "
             "lido pelos cabeçalhos locais: %lld entrada(s), %lld inteira(s); %s",
             (long long)pacote->tamanhoArquivo, (long long)pacote->quantidade, (long long)inteiras,
             pacote->fimDosCabecalhos);
}

// The caller owns the result and must delete it. On NULL, motivo explains why and nothing is left
// allocated by this function.
cJSON* relatorioDoPacote(const char* caminho, char* motivo, size_t capacidade, int* danificado) {
    *danificado = 0;
    Pacote* pacote = abrirPacote(caminho, motivo, capacidade);
    if (!pacote) return nullptr;
    int conhecidas = 0;
    cJSON* ausentes = nullptr;
    cJSON* entradas = listarEntradas(pacote, &conhecidas, &ausentes);
    // A zip that opens but has none of the known names is some other file, and is refused rather
    // than reported as an empty bundle.
    if (conhecidas == 0) {
        snprintf(motivo, capacidade,
                 "%snão é um pacote de suporte: não tem nenhuma das entradas %s, %s, %s, %s, %s",
                 pacote->truncado ? "é um zip truncado e " : "", ENTRADAS_DO_PACOTE[0], ENTRADAS_DO_PACOTE[1],
                 ENTRADAS_DO_PACOTE[2], ENTRADAS_DO_PACOTE[3], ENTRADAS_DO_PACOTE[4]);
        // No report exists yet to own these two lists, so they are freed one by one.
        cJSON_Delete(entradas);
        cJSON_Delete(ausentes);
        fecharPacote(pacote);
        return nullptr;
    }
    cJSON* relatorio = cJSON_CreateObject();
    // The run's date first, so that an old bundle reads as old at once; filled below.
    cJSON_AddNullToObject(relatorio, "dataDaExecucao");
    cJSON_AddNullToObject(relatorio, "dataDaExecucaoIso");
    cJSON_AddNumberToObject(relatorio, "versaoFormato", VERSAO_FORMATO);
    const char* nome = nomeBase(caminho);
    cJSON_AddItemToObject(relatorio, "arquivo", textoJson(nome, strlen(nome)));
    cJSON_AddNumberToObject(relatorio, "tamanho", (double)tamanhoDoArquivo(caminho));
    cJSON_AddBoolToObject(relatorio, "truncado", pacote->truncado);
    cJSON* problemas = cJSON_CreateArray();
    if (pacote->truncado) problemaDoTruncado(pacote, problemas, danificado);

    // Heap text handed over by the data log's summary; it is needed until conferirIds and freed
    // right after it.
    char* idDatagramas = nullptr;
    // Each log is dated by the packing time of its own entry. The extracts need no reference here,
    // so they share a slot that is not read.
    DataCivil refMain, refDiag, refDados, refNenhuma;
    cJSON* execucao = lerParte(pacote, PARTE_MAIN, problemas, danificado, nullptr, &refMain);
    cJSON* diag = lerParte(pacote, PARTE_DIAG, problemas, danificado, nullptr, &refDiag);
    cJSON* dados = lerParte(pacote, PARTE_DADOS, problemas, danificado, &idDatagramas, &refDados);
    cJSON* extratoOut = lerParte(pacote, PARTE_EXTRATO_OUT, problemas, danificado, nullptr, &refNenhuma);
    cJSON* extratoDump = lerParte(pacote, PARTE_EXTRATO_DUMP, problemas, danificado, nullptr, &refNenhuma);

    char id[256];
    // The file name's id takes precedence over the datagrams'; origemIdTls records which one was
    // used.
    int temIdDoNome = idDoNome(nome, id, sizeof id);
    if (temIdDoNome) {
        cJSON_AddStringToObject(relatorio, "idTls", id);
        cJSON_AddStringToObject(relatorio, "origemIdTls", "nome do arquivo");
    } else if (idDatagramas) {
        cJSON_AddItemToObject(relatorio, "idTls", textoJson(idDatagramas, strlen(idDatagramas)));
        cJSON_AddStringToObject(relatorio, "origemIdTls", "datagramas do log de dados");
    } else {
        cJSON_AddNullToObject(relatorio, "idTls");
        cJSON_AddNullToObject(relatorio, "origemIdTls");
    }
    // Kept apart from idTls so that a disagreement between the two stays visible in the report.
    cJSON_AddItemToObject(relatorio, "idTlsDatagramas",
                          idDatagramas ? textoJson(idDatagramas, strlen(idDatagramas)) : cJSON_CreateNull());

    marcarUltimaRodada(execucao, diag, dados);
    const char* origemChecks = nullptr;
    cJSON* checks = checksDaUltimaRodada(execucao, diag, dados, &origemChecks);
    // Matches the exact text that checksDaUltimaRodada gives as origin, so a change of wording
    // there must be made here too.
    int dosDatagramas = origemChecks && strcmp(origemChecks, "datagramas do log de dados") == 0;
    // The timestamps must be dated by the log they were copied from, or a bundle packed around New
    // Year could get the wrong year.
    acrescentarIsoEmCada(checks, "hora", dosDatagramas ? &refDados : &refMain);
    cJSON_AddItemToObject(relatorio, "origemChecks", textoOuNulo(origemChecks));
    cJSON_AddItemToObject(relatorio, "checks", checks);

    // The ISO forms have to exist before definirDataDaExecucao runs, since it copies inicioIso
    // along with inicio.
    acrescentarIso(execucao, "inicio", &refMain);
    acrescentarIso(em(execucao, "rodada"), "inicio", &refMain);
    acrescentarIso(em(execucao, "rodada"), "fim", &refMain);
    // From here the report owns the summary. The pointer stays valid and is used again below, but
    // must not be freed separately.
    cJSON_AddItemToObject(relatorio, "execucao", execucao ? execucao : cJSON_CreateNull());
    acrescentarIsoEmCada(em(diag, "checksFalhos"), "hora", &refDiag);
    cJSON_AddItemToObject(relatorio, "logDiag", diag ? diag : cJSON_CreateNull());
    if (dados) {
        cJSON* entradasDados = cJSON_GetObjectItemCaseSensitive(dados, "entradas");
        cJSON* danificadas = cJSON_GetObjectItemCaseSensitive(dados, "danificadas");
        // With 40 damaged lines and no good entry, the content is not a data log at all; with 2000
        // entries and 3 damaged, only the 3 are reported. Both keys are read without a null test,
        // so the summary must set them.
        if (danificadas->valuedouble > 0 && entradasDados->valuedouble == 0)
            problema(problemas, danificado, "a entrada %s não é um log de dados", ENTRADA_LOG_DATA);
        else if (danificadas->valuedouble > 0)
            problema(problemas, danificado, "o log de dados tem %.0f linhas danificadas", danificadas->valuedouble);
        cJSON* ultima = em(dados, "ultimaExecucao");
        acrescentarIso(ultima, "inicio", &refDados);
        acrescentarIsoEmCada(em(ultima, "errosEAvisos"), "primeira", &refDados);
        acrescentarIsoEmCada(em(ultima, "errosEAvisos"), "ultima", &refDados);
    }
    definirDataDaExecucao(relatorio, execucao, em(dados, "ultimaExecucao"));
    // Must come before the datagrams' id is freed. The zip name is borrowed from dados, which is
    // still alive.
    conferirIds(temIdDoNome ? id : nullptr, idDatagramas, em(em(dados, "ultimaExecucao"), "zip"), problemas,
                danificado);
    if (idDatagramas) free_s(idDatagramas);
    conferirEntradas(pacote, dados, problemas, danificado);
    conferirNomesRepetidos(pacote, problemas, danificado);
    // The checks above still read the entries' names, so the bundle is closed only after them.
    fecharPacote(pacote);
    cJSON_AddItemToObject(relatorio, "logDados", dados ? dados : cJSON_CreateNull());
    cJSON* extratos = cJSON_AddObjectToObject(relatorio, "extratos");
    cJSON_AddItemToObject(extratos, ENTRADA_EXTRATO_OUT, extratoOut ? extratoOut : cJSON_CreateNull());
    cJSON_AddItemToObject(extratos, ENTRADA_EXTRATO_DUMP, extratoDump ? extratoDump : cJSON_CreateNull());
    cJSON_AddItemToObject(relatorio, "entradas", entradas);
    cJSON_AddItemToObject(relatorio, "ausentes", ausentes);
    // Added last, once no later step can find another problem, which also puts the list at the end
    // of the printed object.
    cJSON_AddItemToObject(relatorio, "problemas", problemas);
    return relatorio;
}
