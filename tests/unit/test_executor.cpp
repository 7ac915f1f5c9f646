#include "platform/plataforma.h"

#include <gtest/gtest.h>

#include <string>

#include "apoio.h"
#include "app/estado.h"
#include "app/executor.h"
#include "app/listas.h"
#include "app/resultados.h"
#include "client/checks_configuracao.h"
#include "client/taxas.h"
#include "log/chegada_syslog.h"
#include "log/memoria.h"
#include "probes/instalacao.h"
#include "probes/valores_registro.h"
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

TEST(UltimoResultadoValido, DecidePeloUltimo) {
    EXPECT_EQ(ultimoResultadoValido(), 1);
    TestResultInfo* ok = criarTestResultInfo(TESTE_CHK_TLS, ACAO_FILES, 1, mallocString(""));
    addTestResultInfoToGlobalArray(ok);
    EXPECT_EQ(ultimoResultadoValido(), 1);
    TestResultInfo* falho = criarTestResultInfo(TESTE_CHK_TLS, ACAO_STT, 0, mallocString(""));
    falho->falhou = 1;
    addTestResultInfoToGlobalArray(falho);
    EXPECT_EQ(ultimoResultadoValido(), 0);
}

TEST(ExecutarTestes, InterativoParaNoPrimeiroFalho) {
    // No client here: the program-file check fails first and ends the run.
    modoSilente = 0;
    testing::internal::CaptureStdout();
    executarTestes();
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
}

TEST(Listas, InterativaEASilenteSemOArrival) {
    // The fixed order of the silent list; the interactive one is the same without its
    // first entry, the syslog arrival check.
    struct Entrada {
        Teste teste;
        const char* nome;
    };
    const Entrada silente[] = {
        {whrapStackValidarSyslog, "whrapStackValidarSyslog"},
        {whrapStackValidarArquivos, "whrapStackValidarArquivos"},
        {whrapStackValidarRegKey, "whrapStackValidarRegKey"},
        {whrapStackValidarStt, "whrapStackValidarStt"},
        {whrapStackValidarPostWs, "whrapStackValidarPostWs"},
        {whrapStackValidarServerDateWs, "whrapStackValidarServerDateWs"},
        {whrapStackValidarCrypto, "whrapStackValidarCrypto"},
        {whrapStackValidarPsk, "whrapStackValidarPsk"},
        {validarTls8h, "validarTls8h"},
        {validarTls2h, "validarTls2h"},
        {validarTls30m, "validarTls30m"},
        {validarTroca8h, "validarTroca8h"},
        {validarTroca2h, "validarTroca2h"},
        {validarTroca30m, "validarTroca30m"},
        {whrapStackValidarHtml, "whrapStackValidarHtml"},
    };
    const int quantidade = sizeof silente / sizeof *silente;
    ASSERT_EQ(quantidadeTestesSilente, quantidade);
    ASSERT_EQ(quantidadeTestesInterativo, quantidade - 1);
    for (int i = 0; i < quantidade; i++)
        EXPECT_EQ(testesSilente[i], silente[i].teste) << "silent " << i << ": " << silente[i].nome;
    for (int i = 1; i < quantidade; i++)
        EXPECT_EQ(testesInterativo[i - 1], silente[i].teste) << "interactive " << i - 1 << ": " << silente[i].nome;
}
