#include "platform/plataforma.h"

#include <cjson/cJSON.h>
#include <zip.h>

#include "log/memoria.h"
#include "suporte/pacote_zip.h"
#include "suporte/relatorio_pacote.h"

static const char* const ENTRADAS_DO_PACOTE[5] = {ENTRADA_LOG_MAIN, ENTRADA_LOG_DIAG, ENTRADA_LOG_DATA,
                                                  ENTRADA_EXTRATO_OUT, ENTRADA_EXTRATO_DUMP};

enum ParteDoPacote { PARTE_MAIN, PARTE_DIAG, PARTE_DADOS, PARTE_EXTRATO_OUT, PARTE_EXTRATO_DUMP };

// "vxe-" + id + ".zip", the name the program gives the bundle; the id is letters and
// digits only. 0 when the name has another form.
static int idDoNome(const char* nome, char* id, size_t capacidade) {
    size_t n = strlen(nome);
    if (n <= 8 || strncmp(nome, "vxe-", 4) != 0 || strcmp(nome + n - 4, ".zip") != 0) return 0;
    size_t tamanho = n - 8;
    if (tamanho >= capacidade) return 0;
    for (size_t i = 0; i < tamanho; i++) {
        char c = nome[4 + i];
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))) return 0;
    }
    memcpy(id, nome + 4, tamanho);
    id[tamanho] = '\0';
    return 1;
}

static void problema(cJSON* problemas, int* danificado, const char* formato, ...) PLAT_FORMATO_PRINTF(3, 4);
static void problema(cJSON* problemas, int* danificado, const char* formato, ...) {
    char texto[1024];
    va_list args;
    va_start(args, formato);
    vsnprintf(texto, sizeof texto, formato, args);
    va_end(args);
    cJSON_AddItemToArray(problemas, textoJson(texto, strlen(texto)));
    *danificado = 1;
}

// The summary of one entry, read in place; NULL when the entry is absent.
static cJSON* lerParte(zip_t* arquivo, ParteDoPacote parte, cJSON* problemas, int* danificado, char** idDatagramas) {
    const char* nome = ENTRADAS_DO_PACOTE[parte];
    int64_t indice = procurarEntrada(arquivo, nome);
    if (indice < 0) return nullptr;
    zip_file_t* entrada = zip_fopen_index(arquivo, (zip_uint64_t)indice, 0);
    if (!entrada) {
        problema(problemas, danificado, "a entrada %s não pôde ser aberta: %s", nome, zip_strerror(arquivo));
        return nullptr;
    }
    LeitorLinhas leitor;
    cJSON* resumo = nullptr;
    if (iniciarLeitorLinhas(&leitor, lerBlocoDeEntrada, entrada)) {
        switch (parte) {
            case PARTE_MAIN: resumo = resumirLogPrincipal(&leitor); break;
            case PARTE_DIAG: resumo = resumirLogDiag(&leitor); break;
            case PARTE_DADOS: resumo = resumirLogDados(&leitor, idDatagramas); break;
            case PARTE_EXTRATO_OUT: resumo = resumirExtrato(&leitor, 0); break;
            case PARTE_EXTRATO_DUMP: resumo = resumirExtrato(&leitor, 1); break;
        }
        if (leitor.erro)
            problema(problemas, danificado, "a entrada %s não pôde ser lida até o fim (%s); o resumo vai até a linha %lld",
                     nome, zip_file_strerror(entrada), (long long)leitor.numero);
        if (leitor.linhasCortadas)
            problema(problemas, danificado, "a entrada %s tem %lld linhas longas demais, lidas cortadas", nome,
                     (long long)leitor.linhasCortadas);
    } else {
        problema(problemas, danificado, "sem memória para ler a entrada %s", nome);
    }
    encerrarLeitorLinhas(&leitor);
    zip_fclose(entrada);
    return resumo;
}

static cJSON* listarEntradas(zip_t* arquivo, int* conhecidas, cJSON** ausentes) {
    cJSON* lista = cJSON_CreateArray();
    zip_int64_t quantidade = zip_get_num_entries(arquivo, 0);
    for (zip_int64_t i = 0; i < quantidade; i++) {
        zip_stat_t st;
        if (zip_stat_index(arquivo, (zip_uint64_t)i, 0, &st) != 0) continue;
        cJSON* item = cJSON_CreateObject();
        const char* nome = (st.valid & ZIP_STAT_NAME) && st.name ? st.name : "";
        cJSON_AddItemToObject(item, "nome", textoJson(nome, strlen(nome)));
        cJSON_AddNumberToObject(item, "tamanho", (st.valid & ZIP_STAT_SIZE) ? (double)st.size : 0);
        cJSON_AddNumberToObject(item, "comprimido", (st.valid & ZIP_STAT_COMP_SIZE) ? (double)st.comp_size : 0);
        cJSON_AddItemToArray(lista, item);
    }
    *conhecidas = 0;
    *ausentes = cJSON_CreateArray();
    for (const char* nome : ENTRADAS_DO_PACOTE) {
        if (procurarEntrada(arquivo, nome) >= 0) (*conhecidas)++;
        else cJSON_AddItemToArray(*ausentes, cJSON_CreateString(nome));
    }
    return lista;
}

// Marks the failed checks of the main log's last round of checks. Only an interactive
// run writes diag lines, one per failed check as it fails: those of the round are the
// diag log's last lines, with the names the main log gives its failures, dated from the
// round's start on.
static void marcarUltimaRodada(cJSON* execucao, cJSON* diag, cJSON* dados) {
    cJSON* checks = diag ? cJSON_GetObjectItemCaseSensitive(diag, "checksFalhos") : nullptr;
    if (!checks) return;
    int total = cJSON_GetArraySize(checks);
    for (int i = 0; i < total; i++) cJSON_AddBoolToObject(cJSON_GetArrayItem(checks, i), "daUltimaRodada", 0);
    cJSON* rodada = execucao ? cJSON_GetObjectItemCaseSensitive(execucao, "rodada") : nullptr;
    if (!cJSON_IsObject(rodada)) return;
    cJSON* ultima = dados ? cJSON_GetObjectItemCaseSensitive(dados, "ultimaExecucao") : nullptr;
    cJSON* modo = ultima ? cJSON_GetObjectItemCaseSensitive(ultima, "modo") : nullptr;
    if (cJSON_IsString(modo) && strcmp(modo->valuestring, "silencioso") == 0) return;
    cJSON* falhas = cJSON_GetObjectItemCaseSensitive(rodada, "falhas");
    cJSON* inicio = cJSON_GetObjectItemCaseSensitive(rodada, "inicio");
    int64_t desde = 0;
    int temInicio = cJSON_IsString(inicio) && ordinalHoraLog(inicio->valuestring, strlen(inicio->valuestring), &desde);
    int k = cJSON_GetArraySize(falhas);
    if (k == 0 || k > total) return;
    for (int j = 0; j < k; j++) {
        cJSON* check = cJSON_GetArrayItem(checks, total - k + j);
        cJSON* teste = cJSON_GetObjectItemCaseSensitive(check, "teste");
        cJSON* acao = cJSON_GetObjectItemCaseSensitive(check, "acao");
        cJSON* falha = cJSON_GetArrayItem(falhas, j);
        cJSON* hora = cJSON_GetObjectItemCaseSensitive(check, "hora");
        if (!cJSON_IsString(teste) || !cJSON_IsString(acao) || !cJSON_IsString(falha) || !cJSON_IsString(hora)) return;
        char nome[512];
        snprintf(nome, sizeof nome, "%s %s", teste->valuestring, acao->valuestring);
        if (strcmp(nome, falha->valuestring) != 0) return;
        int64_t quando = 0;
        if (temInicio && ordinalHoraLog(hora->valuestring, strlen(hora->valuestring), &quando) && quando < desde) return;
    }
    for (int j = 0; j < k; j++)
        cJSON_ReplaceItemInObjectCaseSensitive(cJSON_GetArrayItem(checks, total - k + j), "daUltimaRodada",
                                               cJSON_CreateTrue());
}

static int64_t tamanhoDoArquivo(const char* caminho) {
    FILE* f = platAbrirArquivo(caminho, "rb");
    if (!f) return -1;
    int64_t tamanho = platTamanhoArquivo(f);
    fclose(f);
    return tamanho;
}

cJSON* relatorioDoPacote(const char* caminho, char* motivo, size_t capacidade, int* danificado) {
    *danificado = 0;
    zip_t* arquivo = abrirZip(caminho, motivo, capacidade);
    if (!arquivo) return nullptr;
    int conhecidas = 0;
    cJSON* ausentes = nullptr;
    cJSON* entradas = listarEntradas(arquivo, &conhecidas, &ausentes);
    if (conhecidas == 0) {
        snprintf(motivo, capacidade,
                 "não é um pacote de suporte: não tem nenhuma das entradas %s, %s, %s, %s, %s", ENTRADAS_DO_PACOTE[0],
                 ENTRADAS_DO_PACOTE[1], ENTRADAS_DO_PACOTE[2], ENTRADAS_DO_PACOTE[3], ENTRADAS_DO_PACOTE[4]);
        cJSON_Delete(entradas);
        cJSON_Delete(ausentes);
        zip_discard(arquivo);
        return nullptr;
    }
    cJSON* relatorio = cJSON_CreateObject();
    const char* nome = nomeBase(caminho);
    cJSON_AddItemToObject(relatorio, "arquivo", textoJson(nome, strlen(nome)));
    cJSON_AddNumberToObject(relatorio, "tamanho", (double)tamanhoDoArquivo(caminho));
    cJSON* problemas = cJSON_CreateArray();

    char* idDatagramas = nullptr;
    cJSON* execucao = lerParte(arquivo, PARTE_MAIN, problemas, danificado, nullptr);
    cJSON* diag = lerParte(arquivo, PARTE_DIAG, problemas, danificado, nullptr);
    cJSON* dados = lerParte(arquivo, PARTE_DADOS, problemas, danificado, &idDatagramas);
    cJSON* extratoOut = lerParte(arquivo, PARTE_EXTRATO_OUT, problemas, danificado, nullptr);
    cJSON* extratoDump = lerParte(arquivo, PARTE_EXTRATO_DUMP, problemas, danificado, nullptr);
    zip_discard(arquivo);

    char id[256];
    if (idDoNome(nome, id, sizeof id)) {
        cJSON_AddStringToObject(relatorio, "idTls", id);
        cJSON_AddStringToObject(relatorio, "origemIdTls", "nome do arquivo");
    } else if (idDatagramas) {
        cJSON_AddItemToObject(relatorio, "idTls", textoJson(idDatagramas, strlen(idDatagramas)));
        cJSON_AddStringToObject(relatorio, "origemIdTls", "datagramas do log de dados");
    } else {
        cJSON_AddNullToObject(relatorio, "idTls");
        cJSON_AddNullToObject(relatorio, "origemIdTls");
    }
    cJSON_AddItemToObject(relatorio, "idTlsDatagramas",
                          idDatagramas ? textoJson(idDatagramas, strlen(idDatagramas)) : cJSON_CreateNull());
    if (idDatagramas) free_s(idDatagramas);

    marcarUltimaRodada(execucao, diag, dados);
    cJSON_AddItemToObject(relatorio, "execucao", execucao ? execucao : cJSON_CreateNull());
    cJSON_AddItemToObject(relatorio, "logDiag", diag ? diag : cJSON_CreateNull());
    if (dados) {
        cJSON* entradasDados = cJSON_GetObjectItemCaseSensitive(dados, "entradas");
        cJSON* danificadas = cJSON_GetObjectItemCaseSensitive(dados, "danificadas");
        if (danificadas->valuedouble > 0 && entradasDados->valuedouble == 0)
            problema(problemas, danificado, "a entrada %s não é um log de dados", ENTRADA_LOG_DATA);
        else if (danificadas->valuedouble > 0)
            problema(problemas, danificado, "o log de dados tem %.0f linhas danificadas", danificadas->valuedouble);
    }
    cJSON_AddItemToObject(relatorio, "logDados", dados ? dados : cJSON_CreateNull());
    cJSON* extratos = cJSON_AddObjectToObject(relatorio, "extratos");
    cJSON_AddItemToObject(extratos, ENTRADA_EXTRATO_OUT, extratoOut ? extratoOut : cJSON_CreateNull());
    cJSON_AddItemToObject(extratos, ENTRADA_EXTRATO_DUMP, extratoDump ? extratoDump : cJSON_CreateNull());
    cJSON_AddItemToObject(relatorio, "entradas", entradas);
    cJSON_AddItemToObject(relatorio, "ausentes", ausentes);
    cJSON_AddItemToObject(relatorio, "problemas", problemas);
    return relatorio;
}
