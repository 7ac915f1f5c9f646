// The model of check results: records, name and text tables, the two global stores.
#pragma once

#include <cstdint>

struct StructDeResultadoValidacao {
    int32_t valido;
    char* texto;
    int32_t codigo;
    // The likely cause when it failed (app/causas.h): its code (a constant), its text,
    // the item it lists and its evidence (heap texts); all NULL until one is named.
    const char* causa;
    char* textoCausa;
    char* itemCausa;
    char* evidenciaCausa;
};

struct StructDeValidacao;
typedef StructDeResultadoValidacao* (*FuncaoDeValidacao)(StructDeValidacao descritor);

// tipo: 0 registry value, 1 file, 2 web request, 3 check-specific record.
struct StructDeValidacao {
    int32_t tipo;
    void* argumento;
    FuncaoDeValidacao validar;
};

constexpr int32_t TIPO_VALOR_REGISTRO = 0;
constexpr int32_t TIPO_ARQUIVO = 1;
constexpr int32_t TIPO_REQUISICAO_WEB = 2;
constexpr int32_t TIPO_ESPECIFICO = 3;

struct StructNomeValor {
    const char* nome;
    const char* valorEsperado;
};

struct cJSON;
struct StructRequisicao {
    char* url;
    int32_t porta;
    cJSON* json;
};

struct StructValidacaoExecutada {
    StructDeValidacao* descritor;
    StructDeResultadoValidacao* resultado;
};

struct StructTestRealizados {
    int32_t indiceTeste;
    int32_t indiceAcao;
    StructValidacaoExecutada* listaDeValidacoesExecutadas;
    int32_t quantidade;
};

struct TestResultInfo {
    int32_t indiceTeste;
    const char* nomeTeste;
    const char* nomeAcao;
    int32_t resultado;
    char* mensagem;  // Base64
    int32_t falhou;
    int32_t indiceMensagem;
    // A failed check's likely cause: its code (a constant) and its text (heap); NULL
    // for a passed check.
    const char* causa;
    char* textoCausa;
};

enum CodigoResultado {
    RESULT_INTERNAL_ERROR = 0,
    RESULT_FAILED = 1,
    RESULT_PATH_NOT_FOUND = 2,
    RESULT_API_RETURNED_400 = 3,
    RESULT_MEMORY_ALLOCATION_FAILED = 4,
    RESULT_UNEXPECTED_VALUE = 5,
    RESULT_REGISTRY_KEY_NOT_FOUND = 6,
    RESULT_FILE_NOT_FOUND = 7,
    RESULT_VALID = 8,
    RESULT_VALIDATION_SUCCESSFUL = 9,
    RESULT_API_ERROR = 10,
    RESULT_INVALID_TIME = 11,
    RESULT_JSON_FIELD_NOT_FOUND = 12,
    RESULT_NOT_ZERO = 13,
    RESULT_REQUEST_FAILED = 14,
    RESULT_VALID_NOTE = 15,
    RESULT_INVALID = 16,
};

// Check names (indiceTeste).
enum IndiceTeste {
    TESTE_CHK_SYSLOG = 0,
    TESTE_CHK_TLS = 1,
    TESTE_CHK_WS = 2,
    TESTE_CHK_CFG = 3,
    TESTE_SRV_TLS = 4,
    TESTE_UPD_TLS = 5,
    TESTE_SRV_END = 6,
    TESTE_TST_END = 7,
};

// Action names (indiceAcao).
enum IndiceAcao {
    ACAO_STT = 0,
    ACAO_REG_KEY = 1,
    ACAO_FILES = 2,
    ACAO_SILENT_TEST = 3,
    ACAO_SILENT_COMFIRM = 4,
    ACAO_POSTWS = 5,
    ACAO_WSRESULT = 6,
    ACAO_PSK = 7,
    ACAO_CRYPTO = 8,
    ACAO_8H = 9,
    ACAO_2H = 10,
    ACAO_30M = 11,
    ACAO_VAZIA = 12,
    ACAO_HTML_CHECK = 13,
};

constexpr int GLOBAL_TEST_RESULT_INFO_COUNT = 100;
constexpr int GLOBAL_STRUCT_DE_RESULTADO_VALIDACAO_COUNT = 1000;
constexpr int INDICE_MENSAGEM_VALIDO = 999;
constexpr int TAMANHO_MENSAGEM_CHECK = 50000;
// The fold joins a result text, an outcome text and " . " in a buffer of this size; a
// validation whose text would not fit there leaves no message at all.
constexpr int TAMANHO_TEXTO_DOBRA = 16383;
constexpr size_t TAMANHO_SEPARADOR_DOBRA = 3;  // " . "

extern const char* const nomesTestes[8];
extern const char* const nomesAcoes[14];
extern const char* const textosResultado[17];
extern const char* const (&mensagensUsuario)[1000];

// The result store, read by the results screen through its count and its elements.
extern TestResultInfo* globalTestResultInfoArray[GLOBAL_TEST_RESULT_INFO_COUNT];
extern int globalTestResultInfoArrayCount;
// The outcome store, which owns every outcome until the next clearing.
extern StructDeResultadoValidacao* globalStructDeResultadoValidacaoArray[GLOBAL_STRUCT_DE_RESULTADO_VALIDACAO_COUNT];
extern int globalStructDeResultadoValidacaoArrayCount;

StructDeResultadoValidacao* addStructDeResultadoValidacaoToGlobalArray();
StructRequisicao* criarStructRequisicao();
TestResultInfo* criarTestResultInfo(int32_t indiceTeste, int32_t indiceAcao, int32_t resultado, char* mensagem);
TestResultInfo* structTestRealizadosToTestResultInfo(StructTestRealizados* realizados);
// Hands a check's result on: to the reporter when one is set, otherwise to the store
// (a failed one to the diag log first).
void resultResolve(TestResultInfo* resultado);
// The silent run's reporter, which takes every result over (it releases it); the
// entry sets it for a silent run, NULL (the start) keeps the results in the store.
typedef int (*RelatorDeResultados)(TestResultInfo* resultado);
void definirRelatorDeResultados(RelatorDeResultados relator);
// Whether the last result handed to resultResolve passed (1 when none was since the
// last esquecerUltimoResultado): the interactive run stops at the first failure.
int ultimoResultadoValido();
void esquecerUltimoResultado();
void addTestResultInfoToGlobalArray(TestResultInfo* resultado);
void limparArraysGlobais();
void concatResultado(char* destino, const char* textoResultado, const char* textoValidacao);
// Gives an outcome a new text, which it takes over (the previous one is released).
void trocarTexto(StructDeResultadoValidacao* resultado, char* novo);
// Sets an outcome's three fields, with a copy of texto; returns the outcome.
StructDeResultadoValidacao* desfecho(StructDeResultadoValidacao* resultado, int32_t valido, const char* texto,
                                     int32_t codigo);
// Releases a result and its message.
void liberarTestResultInfo(TestResultInfo* resultado);
