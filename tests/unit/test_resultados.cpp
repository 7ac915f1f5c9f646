/*
 * Tests the path from a check's outcomes to a stored or reported result. Hand-made outcomes go
 * into a StructTestRealizados, structTestRealizadosToTestResultInfo folds them into one
 * TestResultInfo whose message is kept in base64, and resultResolve stores it or gives it to an
 * installed reporter. The rest covers the limits of the two global arrays, the text tables and
 * result creation. The arrays, the log files and the reporter are shared process state, so the
 * expected counts hold only when a test starts with them empty.
 */
#include "platform/plataforma.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "apoio.h"
#include "log/memoria.h"
#include "log/textos.h"
#include "resultados/resultados.h"

// Copies the decoded text into a std::string before freeing the C buffer, so callers have nothing
// to release. The copy stops at the first NUL, and the input must not be null because strlen reads
// it.
static std::string decodificar(const char* base64) {
    char* t = base64Decode(base64, strlen(base64), nullptr);
    std::string s(t);
    free_s(t);
    return s;
}

struct Desfecho {
    int codigo;
    int valido;
    const char* texto;  // nullptr: the validation returned no outcome
};

// Builds a performed check whose validations returned the given outcomes, as the
// runner would.
static StructTestRealizados* realizados(int teste, int acao, const std::vector<Desfecho>& desfechos,
                                        std::vector<StructDeValidacao>& descritores) {
    // Sized before the loop takes addresses of its elements. The vector belongs to the caller
    // because the executed list points into it: it must outlive the fold, and may be refilled only
    // once the earlier check has been folded.
    descritores.assign(desfechos.size(), StructDeValidacao{});
    StructTestRealizados* r = (StructTestRealizados*)malloc(sizeof *r);
    r->indiceTeste = teste;
    r->indiceAcao = acao;
    // Outcomes with a null texto are counted too, so the list can hold entries whose result
    // pointer is null.
    r->quantidade = (int)desfechos.size();
    r->listaDeValidacoesExecutadas = (StructValidacaoExecutada*)malloc(sizeof(StructValidacaoExecutada) * desfechos.size());
    for (size_t i = 0; i < desfechos.size(); i++) {
        StructDeResultadoValidacao* o = nullptr;
        if (desfechos[i].texto) {
            o = addStructDeResultadoValidacaoToGlobalArray();
            o->codigo = desfechos[i].codigo;
            o->valido = desfechos[i].valido;
            // A fresh outcome already owns an allocated empty text, which has to be freed before
            // the pointer is replaced.
            free_s(o->texto);
            o->texto = mallocString(desfechos[i].texto);
        }
        r->listaDeValidacoesExecutadas[i] = {&descritores[i], o};
    }
    return r;
}

// Each message part is the code's text, the outcome's text and " . ", so "INVALID  " with "PSK"
// gives "INVALID  PSK . ". Plain RESULT_VALID adds no part, and alone it yields "validated". Once
// anything fails, successes drop out of both message and number: a failure with 0 followed by a
// valid 1 gives 0. Among failures the last one's valido is the result (0 then 1 gives 1), among
// successes the first one's (200 then 1 gives 200). The message index is 999 on success and
// otherwise depends on the check, such as 3 for chk_cfg.
TEST(Dobra, TabelaDeCasos) {
    struct Caso {
        const char* nome;
        int teste, acao;
        std::vector<Desfecho> desfechos;
        const char* mensagem;
        int falhou, resultado, indiceMensagem;
    } casos[] = {
        {"so RESULT_VALID", TESTE_CHK_TLS, ACAO_STT, {{RESULT_VALID, 1, " "}}, "validated", 0, 1, 999},
        {"9 e 8", TESTE_CHK_TLS, ACAO_STT, {{RESULT_VALIDATION_SUCCESSFUL, 1, "Ativo"}, {RESULT_VALID, 1, " "}},
         "Validation successful. Value found: Ativo . ", 0, 1, 999},
        {"15 reportado", TESTE_SRV_TLS, ACAO_8H, {{RESULT_VALID_NOTE, 77, "srv"}}, "srv . ", 0, 77, 999},
        {"uma falha e um sucesso", TESTE_CHK_TLS, ACAO_REG_KEY,
         {{RESULT_REGISTRY_KEY_NOT_FOUND, 0, "id"}, {RESULT_VALID, 1, " "}}, "Registry key not found: id . ", 1, 0, 1},
        {"duas falhas, a ultima decide", TESTE_CHK_CFG, ACAO_PSK,
         {{RESULT_REGISTRY_KEY_NOT_FOUND, 0, "port"}, {RESULT_INVALID, 1, "PSK"}},
         "Registry key not found: port . INVALID  PSK . ", 1, 1, 3},
        {"sucesso nao entra na falha", TESTE_CHK_WS, ACAO_POSTWS,
         {{RESULT_VALIDATION_SUCCESSFUL, 1, "x"}, {RESULT_REQUEST_FAILED, 0, ""}}, "Request failed . ", 1, 0, 2},
        {"chk_syslog falho", TESTE_CHK_SYSLOG, ACAO_SILENT_COMFIRM, {{RESULT_API_ERROR, 0, "r"}}, "API error: r . ",
         1, 0, 0},
        {"validacao sem desfecho falha", TESTE_CHK_TLS, ACAO_FILES,
         {{RESULT_VALID, 1, " "}, {0, 0, nullptr}}, "Internal error:  . ", 1, 0, 1},
        {"primeiro valido decide o numero", TESTE_CHK_WS, ACAO_POSTWS, {{RESULT_VALID, 200, ""}, {RESULT_VALID, 1, ""}},
         "validated", 0, 200, 999},
    };
    for (const Caso& c : casos) {
        std::vector<StructDeValidacao> descritores;
        testing::internal::CaptureStdout();
        TestResultInfo* info = structTestRealizadosToTestResultInfo(realizados(c.teste, c.acao, c.desfechos, descritores));
        std::string saida = testing::internal::GetCapturedStdout();
        // Stops here on null, since the following lines dereference info.
        ASSERT_NE(info, nullptr) << c.nome;
        EXPECT_EQ(decodificar(info->mensagem), c.mensagem) << c.nome;
        EXPECT_EQ(info->falhou, c.falhou) << c.nome;
        EXPECT_EQ(info->resultado, c.resultado) << c.nome;
        EXPECT_EQ(info->indiceMensagem, c.indiceMensagem) << c.nome;
        EXPECT_STREQ(info->nomeTeste, nomesTestes[c.teste]);
        EXPECT_STREQ(info->nomeAcao, nomesAcoes[c.acao]);
        std::string fim = std::string("FINALIZANDO TESTE: ") + nomesTestes[c.teste] + "  ACTION: " + nomesAcoes[c.acao] + "\n";
        EXPECT_NE(saida.find(fim), std::string::npos) << c.nome;
        // Only a failed check logs its user message.
        if (c.falhou) {
            EXPECT_NE(saida.find(std::string(" # ") + mensagensUsuario[c.teste] + "\n"), std::string::npos) << c.nome;
        } else {
            // Index 999 of the user messages is "VALIDO". A passing check must not print it, and
            // prints its own decoded message instead.
            EXPECT_EQ(saida.find(" # VALIDO\n"), std::string::npos) << c.nome;
            EXPECT_NE(saida.find(std::string(" # ") + c.mensagem + "\n"), std::string::npos) << c.nome;
        }
        liberarTestResultInfo(info);
    }
}

TEST(Dobra, EntradasNulas) {
    EXPECT_EQ(structTestRealizadosToTestResultInfo(nullptr), nullptr);
    // The list pointer is null while the quantity is 1, so the fold has to test the pointer and
    // not rely on the count.
    StructTestRealizados* semLista = (StructTestRealizados*)malloc(sizeof(StructTestRealizados));
    *semLista = {1, 1, nullptr, 1};
    EXPECT_EQ(structTestRealizadosToTestResultInfo(semLista), nullptr);
    EXPECT_EQ(contarNoLogDados("[ERROR] structTestRealizadosToTestResultInfo() - Linha 176 # StructTestRealizados é nula"), 1);
    EXPECT_EQ(contarNoLogDados("[ERROR] structTestRealizadosToTestResultInfo() - Linha 183 # listaDeValidacoesExecutadas é nula"), 1);
    EXPECT_EQ(contarNoLogDados("Linha 177 # retornando null"), 1);
    EXPECT_EQ(contarNoLogDados("Linha 184 # retornando null"), 1);
}

TEST(Dobra, BuffersSemMemoria) {
    std::vector<StructDeValidacao> descritores;
    StructTestRealizados* r = realizados(TESTE_CHK_TLS, ACAO_STT, {{RESULT_VALID, 1, " "}}, descritores);
    // Installed after the check is built, so that only the fold runs under it. It refuses requests
    // of exactly 50000 bytes, the size of the message buffer.
    falharAlocacoes([](size_t, size_t tamanho) { return tamanho == 50000; });
    EXPECT_EQ(structTestRealizadosToTestResultInfo(r), nullptr);
    // Restored before the log is read, so the helpers below allocate normally.
    restaurarChamadas();
    EXPECT_EQ(contarNoLogDados("[ERROR] logME() - Linha 284 # falha ao alocar memoria"), 1);
}

TEST(Dobra, MensagemMaiorQueOBufferECortada) {
    // 20 failures of 3000 characters each: 60000 bytes for a 50000-byte message.
    std::string longo(3000, 'p');
    // Each Desfecho keeps only the pointer from c_str(), so longo must stay alive and unchanged
    // until realizados has copied the text.
    std::vector<Desfecho> desfechos(20, Desfecho{RESULT_FILE_NOT_FOUND, 0, longo.c_str()});
    std::vector<StructDeValidacao> descritores;
    testing::internal::CaptureStdout();
    TestResultInfo* info =
        structTestRealizadosToTestResultInfo(realizados(TESTE_CHK_TLS, ACAO_FILES, desfechos, descritores));
    testing::internal::GetCapturedStdout();
    ASSERT_NE(info, nullptr);
    std::string m = decodificar(info->mensagem);
    // One byte of the 50000 is left for the terminator, and the excess is dropped without failing
    // the fold.
    EXPECT_EQ(m.size(), 49999u);
    EXPECT_EQ(m.substr(0, 16), "File not found: ");
    liberarTestResultInfo(info);
}

TEST(ResultResolve, FalhaEscreveLinhaDiagEArmazena) {
    std::vector<StructDeValidacao> descritores;
    testing::internal::CaptureStdout();
    TestResultInfo* info = structTestRealizadosToTestResultInfo(realizados(
        TESTE_CHK_TLS, ACAO_REG_KEY, {{RESULT_REGISTRY_KEY_NOT_FOUND, 0, "port"}, {RESULT_REGISTRY_KEY_NOT_FOUND, 0, "code"}},
        descritores));
    // A failed result gets a diag line and is stored, while the valid one below is only stored.
    // That is why two calls leave one line in the file.
    resultResolve(info);
    TestResultInfo* valido =
        structTestRealizadosToTestResultInfo(realizados(TESTE_CHK_TLS, ACAO_STT, {{RESULT_VALID, 1, " "}}, descritores));
    resultResolve(valido);
    testing::internal::GetCapturedStdout();
    std::vector<std::string> diag = linhasDe("logs/vexdiagnose.diag");
    ASSERT_EQ(diag.size(), 1u);
    // The first 15 characters of the line are not compared. The names are padded to fixed widths,
    // 10 for the test and 15 for the action, and the message appears decoded although the result
    // holds it in base64.
    EXPECT_EQ(diag[0].substr(15), " # TEST[chk_tls   ] NUMBER[1] ACTION[reg_key        ] RESULT[ 0  ] "
                                  "MESSAGE[Registry key not found: port . Registry key not found: code . ]");
    ASSERT_EQ(globalTestResultInfoArrayCount, 2);
    // The array keeps the same pointers in call order, so this test must not release them.
    EXPECT_EQ(globalTestResultInfoArray[0], info);
    EXPECT_EQ(globalTestResultInfoArray[1], valido);
}

// A null result is neither stored nor dereferenced; the single warning is the only trace in the
// data log.
TEST(ResultResolve, NuloDeixaUmAviso) {
    resultResolve(nullptr);
    EXPECT_EQ(globalTestResultInfoArrayCount, 0);
    std::vector<std::string> linhas = linhasLogDados();
    ASSERT_EQ(linhas.size(), 1u);
    EXPECT_NE(linhas[0].find("[WARNING] resultResolve() - Linha 96 # teste result info nulo\n"), std::string::npos);
}

// The silent run's reporter stand-in: the names of what it was handed, each released.
static std::vector<std::string> relatados;
static int relatorQueAnota(TestResultInfo* resultado) {
    // The names are copied into a new string first, because the result is released on the next
    // line.
    relatados.push_back(std::string(resultado->nomeTeste) + " " + resultado->nomeAcao);
    liberarTestResultInfo(resultado);
    return 1;
}

TEST(ResultResolve, ComRelatorNaoArmazenaNemEscreveDiag) {
    relatados.clear();
    definirRelatorDeResultados(relatorQueAnota);
    resultResolve(criarTestResultInfo(TESTE_CHK_CFG, ACAO_CRYPTO, 1, mallocString("x")));
    TestResultInfo* falho = criarTestResultInfo(TESTE_CHK_TLS, ACAO_FILES, 0, mallocString("y"));
    // criarTestResultInfo leaves falhou at 0, and a passing result writes no diag line anyway.
    // Only a failed one can show that the reporter replaces the diag log as well as the store.
    falho->falhou = 1;
    resultResolve(falho);
    // The reporter is global and would otherwise swallow the results of later calls, including the
    // one below.
    definirRelatorDeResultados(nullptr);
    EXPECT_EQ(relatados, (std::vector<std::string>{"chk_cfg crypto", "chk_tls files"}));
    EXPECT_EQ(globalTestResultInfoArrayCount, 0);
    EXPECT_FALSE(platExiste("logs\\vexdiagnose.diag"));
    // Without it, the store and the diag log again.
    resultResolve(criarTestResultInfo(TESTE_CHK_CFG, ACAO_PSK, 1, mallocString("z")));
    EXPECT_EQ(relatados.size(), 2u);
    EXPECT_EQ(globalTestResultInfoArrayCount, 1);
    relatados.clear();
}

TEST(Armazens, CapacidadesELimpeza) {
    // The store holds 100 results. Those numbered 0 to 99 fill it, and number 100 is refused with
    // one logged error, leaving slot 99 as it was.
    for (int i = 0; i < 101; i++)
        addTestResultInfoToGlobalArray(criarTestResultInfo(TESTE_CHK_TLS, ACAO_FILES, i, mallocString("m")));
    EXPECT_EQ(globalTestResultInfoArrayCount, 100);
    EXPECT_EQ(globalTestResultInfoArray[99]->resultado, 99);
    EXPECT_EQ(contarNoLogDados("[ERROR] addTestResultInfoToGlobalArray() - Linha 88 # Global test result array is full."), 1);

    StructDeResultadoValidacao* ultimo = nullptr;
    // With room for 1000, the last call finds the array full, yet it still returns a usable
    // outcome that the array does not hold.
    for (int i = 0; i < 1001; i++) ultimo = addStructDeResultadoValidacaoToGlobalArray();
    EXPECT_EQ(globalStructDeResultadoValidacaoArrayCount, 1000);
    ASSERT_NE(ultimo, nullptr);  // still handed to its validation
    EXPECT_STREQ(ultimo->texto, "");
    EXPECT_EQ(ultimo->valido, 0);
    // An outcome starts as an invalid internal error, so it doesn't read as a success until a
    // validation fills it in.
    EXPECT_EQ(ultimo->codigo, RESULT_INTERNAL_ERROR);
    EXPECT_EQ(contarNoLogDados("[ERROR] addStructDeResultadoValidacaoToGlobalArray() - Linha 266 # "
                               "GLOBAL_STRUCT_DE_RESULTADO_VALIDACAO_COUNT full."),
              1);
    free_s(ultimo->texto);  // outside the store: its validation's owner releases it
    free_s(ultimo);

    limparArraysGlobais();
    EXPECT_EQ(globalTestResultInfoArrayCount, 0);
    EXPECT_EQ(globalStructDeResultadoValidacaoArrayCount, 0);
    StructDeResultadoValidacao* novo = addStructDeResultadoValidacaoToGlobalArray();
    // After the cleanup, filling restarts at slot 0.
    EXPECT_EQ(globalStructDeResultadoValidacaoArray[0], novo);
    addTestResultInfoToGlobalArray(criarTestResultInfo(TESTE_TST_END, ACAO_VAZIA, 1, mallocString("")));
    EXPECT_EQ(globalTestResultInfoArrayCount, 1);
    EXPECT_STREQ(globalTestResultInfoArray[0]->nomeAcao, "");
    EXPECT_STREQ(globalTestResultInfoArray[0]->mensagem, "");
}

TEST(Tabelas, TextosENomes) {
    // The spacing is part of the contract: the fold joins these prefixes to the outcome's text
    // without adding a separator.
    EXPECT_STREQ(textosResultado[RESULT_PATH_NOT_FOUND], "Path not found ");
    EXPECT_STREQ(textosResultado[RESULT_NOT_ZERO], "Result not 0:");
    EXPECT_STREQ(textosResultado[RESULT_INVALID], "INVALID  ");
    EXPECT_STREQ(textosResultado[RESULT_INVALID_TIME], "INVALID TIME ");
    EXPECT_STREQ(mensagensUsuario[999], "VALIDO");
    // The table is sparse: entries 8 to 998 are null, so code that indexes it there must not use
    // the entry as a string.
    for (int i = 8; i < 999; i++) ASSERT_EQ(mensagensUsuario[i], nullptr) << i;
    EXPECT_STREQ(nomesAcoes[ACAO_SILENT_COMFIRM], "silent_comfirm");
    EXPECT_STREQ(nomesTestes[TESTE_UPD_TLS], "upd_tls");
}

// The 11 bytes of "test syslog" become 16 characters, the last group padded with one "=". A new
// result starts as passed, with falhou 0 and index 999, until something marks it failed.
TEST(CriarTestResultInfo, CodificaEmBase64) {
    TestResultInfo* info = criarTestResultInfo(TESTE_CHK_SYSLOG, ACAO_SILENT_TEST, 1, mallocString("test syslog"));
    ASSERT_NE(info, nullptr);
    EXPECT_STREQ(info->mensagem, "dGVzdCBzeXNsb2c=");
    EXPECT_EQ(info->falhou, 0);
    EXPECT_EQ(info->indiceMensagem, 999);
    liberarTestResultInfo(info);
}
