#include "platform/plataforma.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "apoio.h"
#include "app/entrada.h"
#include "app/estado.h"
#include "app/executor.h"
#include "app/listas.h"
#include "client/checks_configuracao.h"
#include "client/taxas.h"
#include "log/memoria.h"
#include "probes/instalacao.h"
#include "probes/valores_registro.h"
#include "relato/chegada_syslog.h"
#include "resultados/execucao_check.h"
#include "resultados/progresso.h"
#include "resultados/resultados.h"
#include "web/verificacoes_web.h"

static StructDeResultadoValidacao* valida(StructDeValidacao) {
    StructDeResultadoValidacao* r = addStructDeResultadoValidacaoToGlobalArray();
    r->valido = 1;
    r->codigo = RESULT_VALID;
    return r;
}
static StructDeResultadoValidacao* nenhum(StructDeValidacao) { return nullptr; }

TEST(RealizarTestes, ValidacaoSemDesfechoFicaNaLista) {
    StructDeValidacao d[3] = {{TIPO_ARQUIVO, nullptr, valida}, {TIPO_ARQUIVO, nullptr, nenhum},
                              {TIPO_ARQUIVO, nullptr, valida}};
    testing::internal::CaptureStdout();
    StructTestRealizados* r = realizarTestes(TESTE_CHK_TLS, ACAO_FILES, d, 3);
    std::string saida = testing::internal::GetCapturedStdout();
    ASSERT_NE(r, nullptr);
    EXPECT_NE(saida.find(" # INICIANDO TESTE: chk_tls  ACTION: files\n"), std::string::npos);
    ASSERT_NE(r->listaDeValidacoesExecutadas, nullptr);
    EXPECT_EQ(r->quantidade, 3);
    for (int i = 0; i < 3; i++) EXPECT_EQ(r->listaDeValidacoesExecutadas[i].descritor, &d[i]);
    EXPECT_NE(r->listaDeValidacoesExecutadas[0].resultado, nullptr);
    EXPECT_EQ(r->listaDeValidacoesExecutadas[1].resultado, nullptr);
    EXPECT_NE(r->listaDeValidacoesExecutadas[2].resultado, nullptr);  // never stops early
    EXPECT_EQ(contarNoLogDados("[ERROR] getStructTransporte() - Linha 71 #  funcao retornou "
                               "StructDeResultadoValidacao sendo nula \n"),
              1);
    free_s(r->listaDeValidacoesExecutadas);
    free_s(r);
}

TEST(RealizarTestes, ListaSemMemoria) {
    StructDeValidacao d[1] = {{TIPO_ARQUIVO, nullptr, valida}};
    testing::internal::CaptureStdout();
    falharAlocacoes([](size_t, size_t tamanho) { return tamanho == sizeof(StructValidacaoExecutada); });
    StructTestRealizados* r = realizarTestes(TESTE_CHK_TLS, ACAO_FILES, d, 1);
    restaurarChamadas();
    testing::internal::GetCapturedStdout();
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->listaDeValidacoesExecutadas, nullptr);
    EXPECT_EQ(contarNoLogDados("[ERROR] realizarTestes() - Linha 117 # falha ao recuperar o ponteiro da getStructTransporte"), 1);
    EXPECT_EQ(globalStructDeResultadoValidacaoArrayCount, 0);  // no validation ran
    free_s(r);
}

// A result as a check hands it over, failed or passed.
static TestResultInfo* resultadoDe(int32_t falhou) {
    TestResultInfo* r = criarTestResultInfo(TESTE_CHK_TLS, ACAO_FILES, 1, mallocString(""));
    r->falhou = falhou;
    return r;
}

// A reporter that keeps nothing: what the silent run's reporter does with the store.
static int relatoresChamados = 0;
static int relatorQueDescarta(TestResultInfo* resultado) {
    relatoresChamados++;
    liberarTestResultInfo(resultado);
    return 1;
}

TEST(UltimoResultadoValido, DecidePeloUltimoEntregue) {
    EXPECT_EQ(ultimoResultadoValido(), 1);
    testing::internal::CaptureStdout();
    resultResolve(resultadoDe(0));
    EXPECT_EQ(ultimoResultadoValido(), 1);
    resultResolve(resultadoDe(1));
    EXPECT_EQ(ultimoResultadoValido(), 0);
    // Nothing handed over (an allocation failed upstream) leaves the last one standing.
    resultResolve(nullptr);
    EXPECT_EQ(ultimoResultadoValido(), 0);
    // Not the store: a passed result sent to a reporter counts, and the failed one
    // still in the store does not.
    relatoresChamados = 0;
    definirRelatorDeResultados(relatorQueDescarta);
    resultResolve(resultadoDe(0));
    definirRelatorDeResultados(nullptr);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(relatoresChamados, 1);
    ASSERT_EQ(globalTestResultInfoArrayCount, 2);
    EXPECT_EQ(globalTestResultInfoArray[1]->falhou, 1);
    EXPECT_EQ(ultimoResultadoValido(), 1);
    resultResolve(resultadoDe(1));
    EXPECT_EQ(ultimoResultadoValido(), 0);
    esquecerUltimoResultado();
    EXPECT_EQ(ultimoResultadoValido(), 1);
}

TEST(ExecutarTestes, InterativoParaNoPrimeiroFalho) {
    // No client here: the program-file check fails first and ends the run.
    testing::internal::CaptureStdout();
    executarTestesInterativos();
    std::string saida = testing::internal::GetCapturedStdout();
    ASSERT_EQ(globalTestResultInfoArrayCount, 1);
    EXPECT_STREQ(globalTestResultInfoArray[0]->nomeAcao, "files");
    EXPECT_EQ(globalTestResultInfoArray[0]->falhou, 1);
    size_t tempos = 0;
    for (size_t p = saida.find("Tempo do teste unitario: "); p != std::string::npos;
         p = saida.find("Tempo do teste unitario: ", p + 1))
        tempos++;
    EXPECT_EQ(tempos, 1u);
    EXPECT_NE(saida.find("Tempo total de execucao dos testes: "), std::string::npos);
    EXPECT_EQ(saida.find("INICIANDO TESTE: chk_tls  ACTION: reg_key"), std::string::npos);
    EXPECT_EQ(linhasDe("logs/vexdiagnose.diag").size(), 1u);
    // The window was told of the first check, and of nothing after it.
    ProgressoDaRodada progresso = lerProgresso();
    EXPECT_EQ(progresso.posicao, 1);
    EXPECT_EQ(progresso.indiceTeste, TESTE_CHK_TLS);
    EXPECT_EQ(progresso.indiceAcao, ACAO_FILES);
}

// Checks of a made-up list, each noting the progress it finds when it runs.
static std::vector<ProgressoDaRodada> progressosVistos;
static void registrarCheck(int32_t falhou) {
    progressosVistos.push_back(lerProgresso());
    resultResolve(resultadoDe(falhou));
}
static void checkQuePassa() { registrarCheck(0); }
static void checkQueFalha() { registrarCheck(1); }
static void checkSemResultado() { progressosVistos.push_back(lerProgresso()); }

TEST(ExecutarLista, AnunciaCadaCheckAntesDeRodarEParaNaFalha) {
    // The names come from the entry, whatever the check records: a check is announced
    // before it has recorded anything, and one that records nothing is announced too.
    const EntradaDaLista lista[] = {
        {checkQuePassa, TESTE_CHK_TLS, ACAO_FILES},
        {checkSemResultado, TESTE_CHK_WS, ACAO_POSTWS},
        {checkQueFalha, TESTE_SRV_TLS, ACAO_30M},
        {checkQuePassa, TESTE_UPD_TLS, ACAO_HTML_CHECK},
    };
    progressosVistos.clear();
    limparProgresso();
    testing::internal::CaptureStdout();
    // A failure left from before the list is no reason to stop it.
    resultResolve(resultadoDe(1));
    executarLista(lista, 4, true);
    testing::internal::GetCapturedStdout();
    const int32_t esperados[][3] = {{1, TESTE_CHK_TLS, ACAO_FILES}, {2, TESTE_CHK_WS, ACAO_POSTWS},
                                    {3, TESTE_SRV_TLS, ACAO_30M}};
    ASSERT_EQ(progressosVistos.size(), 3u) << "the run goes on to the failed check and stops there";
    for (size_t i = 0; i < 3; i++) {
        SCOPED_TRACE(i);
        EXPECT_EQ(progressosVistos[i].posicao, esperados[i][0]);
        EXPECT_EQ(progressosVistos[i].indiceTeste, esperados[i][1]);
        EXPECT_EQ(progressosVistos[i].indiceAcao, esperados[i][2]);
    }
    // The last announcement stays until the next run clears it.
    EXPECT_EQ(lerProgresso().posicao, 3);
    progressosVistos.clear();
}

TEST(ExecutarLista, ParaNaFalhaEntregueMesmoSemNadaNoArmazem) {
    // The results go to a reporter, as in a silent run: the store stays empty, and the
    // stop rule still sees the failure; without the rule the list runs to its end.
    const EntradaDaLista lista[] = {
        {checkQuePassa, TESTE_CHK_TLS, ACAO_FILES},
        {checkQueFalha, TESTE_CHK_TLS, ACAO_REG_KEY},
        {checkQuePassa, TESTE_CHK_TLS, ACAO_STT},
    };
    definirRelatorDeResultados(relatorQueDescarta);
    for (bool pararNaFalha : {true, false}) {
        SCOPED_TRACE(pararNaFalha);
        progressosVistos.clear();
        relatoresChamados = 0;
        testing::internal::CaptureStdout();
        executarLista(lista, 3, pararNaFalha);
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(progressosVistos.size(), pararNaFalha ? 2u : 3u);
        EXPECT_EQ(relatoresChamados, pararNaFalha ? 2 : 3);
        EXPECT_EQ(globalTestResultInfoArrayCount, 0);
    }
    definirRelatorDeResultados(nullptr);
    progressosVistos.clear();
}

TEST(Listas, InterativaEASilenteSemOArrival) {
    // The fixed order of the silent list, with the names each check records under; the
    // interactive one is the same without its first entry, the syslog arrival check.
    struct Entrada {
        Teste teste;
        const char* nome;
        const char* nomeTeste;
        const char* nomeAcao;
    };
    const Entrada silente[] = {
        {whrapStackValidarSyslog, "whrapStackValidarSyslog", "chk_syslog", "silent_test"},
        {whrapStackValidarArquivos, "whrapStackValidarArquivos", "chk_tls", "files"},
        {whrapStackValidarRegKey, "whrapStackValidarRegKey", "chk_tls", "reg_key"},
        {whrapStackValidarStt, "whrapStackValidarStt", "chk_tls", "stt"},
        {whrapStackValidarPostWs, "whrapStackValidarPostWs", "chk_ws", "postws"},
        {whrapStackValidarServerDateWs, "whrapStackValidarServerDateWs", "chk_ws", "wsresult"},
        {whrapStackValidarCrypto, "whrapStackValidarCrypto", "chk_cfg", "crypto"},
        {whrapStackValidarPsk, "whrapStackValidarPsk", "chk_cfg", "psk"},
        {validarTls8h, "validarTls8h", "srv_tls", "8h"},
        {validarTls2h, "validarTls2h", "srv_tls", "2h"},
        {validarTls30m, "validarTls30m", "srv_tls", "30m"},
        {validarTroca8h, "validarTroca8h", "srv_end", "8h"},
        {validarTroca2h, "validarTroca2h", "srv_end", "2h"},
        {validarTroca30m, "validarTroca30m", "srv_end", "30m"},
        {whrapStackValidarHtml, "whrapStackValidarHtml", "upd_tls", "html_check"},
    };
    const int quantidade = sizeof silente / sizeof *silente;
    ASSERT_EQ(quantidadeTestesSilente, quantidade);
    ASSERT_EQ(quantidadeTestesInterativo, quantidade - 1);
    auto conferir = [](const EntradaDaLista& obtida, const Entrada& esperada) {
        EXPECT_EQ(obtida.teste, esperada.teste);
        EXPECT_STREQ(nomesTestes[obtida.indiceTeste], esperada.nomeTeste);
        EXPECT_STREQ(nomesAcoes[obtida.indiceAcao], esperada.nomeAcao);
    };
    for (int i = 0; i < quantidade; i++) {
        SCOPED_TRACE(std::string("silent ") + std::to_string(i) + ": " + silente[i].nome);
        conferir(testesSilente[i], silente[i]);
    }
    for (int i = 1; i < quantidade; i++) {
        SCOPED_TRACE(std::string("interactive ") + std::to_string(i - 1) + ": " + silente[i].nome);
        conferir(testesInterativo[i - 1], silente[i]);
    }
}

TEST(EstadoDaEntrada, EsquecidoVoltaAoDeAntesDaLinhaDeComando) {
    // The program path is kept from the first command line only: without forgetting,
    // a second one (another test's) would run with the first one's path.
    char programa[] = "C:\\Vex\\vexdiagnose.exe";
    char outro[] = "D:\\Outro\\vexdiagnose.exe";
    char opcao[] = "-s";
    char* argv[] = {programa, opcao, nullptr};
    char* argvOutro[] = {outro, nullptr};
    argumentCheck(2, argv);
    EXPECT_EQ(modoSilente, 1);
    ASSERT_NE(pathDoPrograma, nullptr);
    argumentCheck(1, argvOutro);
    EXPECT_STREQ(pathDoPrograma, programa);
    EXPECT_EQ(modoSilente, 1) << "no option turns silent mode off";
    esquecerEstadoDaEntrada();
    EXPECT_EQ(modoSilente, 0);
    EXPECT_EQ(pathDoPrograma, nullptr);
    argumentCheck(1, argvOutro);
    EXPECT_STREQ(pathDoPrograma, outro);
    EXPECT_EQ(modoSilente, 0);
}
