#include "platform/plataforma.h"

#include <gtest/gtest.h>

#include <cjson/cJSON.h>

#include <string>
#include <vector>

#include "apoio.h"
#include "app/entrada.h"
#include "app/executor.h"
#include "app/resultados.h"
#include "bundle/pacote.h"
#include "log/log.h"
#include "log/memoria.h"
#include "suporte/relatorio_pacote.h"

static StructDeResultadoValidacao* desfecho(int32_t valido, int32_t codigo, const char* texto) {
    StructDeResultadoValidacao* r = addStructDeResultadoValidacaoToGlobalArray();
    r->valido = valido;
    r->codigo = codigo;
    free_s(r->texto);
    r->texto = mallocString(texto);
    return r;
}
static StructDeResultadoValidacao* passa(StructDeValidacao) { return desfecho(1, RESULT_VALID, ""); }
static StructDeResultadoValidacao* falhaArquivo(StructDeValidacao) {
    return desfecho(0, RESULT_FILE_NOT_FOUND, "vexctrser.exe");
}
static StructDeResultadoValidacao* falhaCrypto(StructDeValidacao) { return desfecho(0, RESULT_INVALID, "CRYPTO"); }

static void check(int32_t teste, int32_t acao, FuncaoDeValidacao validar) {
    StructDeValidacao descritor = {TIPO_ESPECIFICO, nullptr, validar};
    executarCheck(teste, acao, &descritor, 1);
}

// One start of the program as the entry logs it, its checks, and the end line.
static void execucao(const char* versao, void (*checks)()) {
    logMain("versao %s", versao);
    logMain("------------------INICIO------------------");
    char programa[] = "vexdiagnose.exe";
    char* argv[] = {programa, nullptr};
    argumentCheck(1, argv);
    checks();
    logMain("--------------------FIM--------------------");
}

static const cJSON* em(const cJSON* objeto, const char* caminho) {
    std::string resto = caminho;
    while (objeto && !resto.empty()) {
        size_t ponto = resto.find('.');
        std::string nome = resto.substr(0, ponto);
        objeto = cJSON_GetObjectItemCaseSensitive(objeto, nome.c_str());
        resto = ponto == std::string::npos ? "" : resto.substr(ponto + 1);
    }
    return objeto;
}
static std::string textoEm(const cJSON* objeto, const char* caminho) {
    const cJSON* item = em(objeto, caminho);
    return cJSON_IsString(item) ? item->valuestring : cJSON_IsNull(item) ? "<null>" : "<ausente>";
}
static double numeroEm(const cJSON* objeto, const char* caminho) {
    const cJSON* item = em(objeto, caminho);
    return cJSON_IsNumber(item) ? item->valuedouble : -1;
}

TEST(SuportePacote, DuasExecucoesNoMesmoPacote) {
    execucao("1.0.0.2", [] {
        for (int i = 0; i < 3; i++) logData(NIVEL_ERROR, "teste", 10, "erro da execucao anterior");
        check(TESTE_CHK_TLS, ACAO_FILES, falhaArquivo);
    });
    execucao("1.0.0.3", [] {
        check(TESTE_CHK_TLS, ACAO_STT, passa);
        logData(NIVEL_WARNING, "teste", 20, "aviso repetido");
        logData(NIVEL_ERROR, "teste", 30, "erro uma vez");
        for (int i = 0; i < 4; i++) logData(NIVEL_WARNING, "teste", 20, "aviso repetido");
        for (int i = 0; i < 2; i++) logData(NIVEL_ERROR, "teste", 40, "erro duas vezes");
        check(TESTE_CHK_CFG, ACAO_CRYPTO, falhaCrypto);
    });
    escreverArquivo("logs/outPutFileDiag.log", "2024.05.19 10:00:00 novo\n2024.05.17 08:00:00 velho\nsem data\n");
    adicionarAoZip("vxe-42.zip");

    char motivo[1024];
    int danificado = -1;
    cJSON* r = relatorioDoPacote("vxe-42.zip", motivo, sizeof motivo, &danificado);
    ASSERT_NE(r, nullptr) << motivo;
    EXPECT_EQ(danificado, 0);
    EXPECT_EQ(cJSON_GetArraySize(em(r, "problemas")), 0);
    EXPECT_EQ(textoEm(r, "idTls"), "42");
    EXPECT_EQ(numeroEm(r, "execucao.inicios"), 2);
    EXPECT_EQ(textoEm(r, "execucao.versao"), "1.0.0.3");
    EXPECT_EQ(numeroEm(r, "execucao.rodada.checks"), 2);
    EXPECT_EQ(textoEm(r, "execucao.rodada.ultimoCheck"), "chk_cfg crypto");
    const cJSON* falhas = em(r, "execucao.rodada.falhas");
    ASSERT_EQ(cJSON_GetArraySize(falhas), 1);
    EXPECT_STREQ(cJSON_GetArrayItem(falhas, 0)->valuestring, "chk_cfg crypto");

    // Both failures are in the diag log; only the second is of the last round.
    const cJSON* checks = em(r, "logDiag.checksFalhos");
    ASSERT_EQ(cJSON_GetArraySize(checks), 2);
    const cJSON* antigo = cJSON_GetArrayItem(checks, 0);
    const cJSON* novo = cJSON_GetArrayItem(checks, 1);
    EXPECT_EQ(textoEm(antigo, "teste") + " " + textoEm(antigo, "acao"), "chk_tls files");
    EXPECT_EQ(textoEm(antigo, "mensagem"), "File not found: vexctrser.exe . ");
    EXPECT_EQ(textoEm(antigo, "mensagemUsuario"), mensagensUsuario[TESTE_CHK_TLS]);
    EXPECT_FALSE(cJSON_IsTrue(em(antigo, "daUltimaRodada")));
    EXPECT_EQ(textoEm(novo, "mensagem"), "INVALID  CRYPTO . ");
    EXPECT_EQ(numeroEm(novo, "numero"), TESTE_CHK_CFG);
    EXPECT_EQ(numeroEm(novo, "resultado"), 0);
    EXPECT_EQ(textoEm(novo, "mensagemUsuario"), mensagensUsuario[TESTE_CHK_CFG]);
    EXPECT_TRUE(cJSON_IsTrue(em(novo, "daUltimaRodada")));

    // The last run's errors and warnings, grouped: errors first, then by count.
    EXPECT_EQ(textoEm(r, "logDados.ultimaExecucao.modo"), "interativo");
    std::vector<std::string> grupos;
    const cJSON* g;
    cJSON_ArrayForEach(g, em(r, "logDados.ultimaExecucao.errosEAvisos")) {
        if (textoEm(g, "funcao") != "teste") continue;
        grupos.push_back(textoEm(g, "nivel") + " " + std::to_string((int)numeroEm(g, "linha")) + " " +
                         textoEm(g, "mensagem") + " x" + std::to_string((int)numeroEm(g, "vezes")));
    }
    EXPECT_EQ(grupos, (std::vector<std::string>{"ERROR 40 erro duas vezes x2", "ERROR 30 erro uma vez x1",
                                                "WARNING 20 aviso repetido x5"}));
    // The whole log counts both runs.
    EXPECT_GE(numeroEm(r, "logDados.porNivel.ERROR"), 6);
    EXPECT_GT(numeroEm(r, "logDados.entradas"), numeroEm(r, "logDados.ultimaExecucao.entradas"));
    EXPECT_EQ(numeroEm(r, "logDados.danificadas"), 0);

    const cJSON* saida = cJSON_GetObjectItemCaseSensitive(em(r, "extratos"), "outPutFileDiag.log");
    EXPECT_EQ(numeroEm(saida, "linhas"), 3);
    EXPECT_EQ(numeroEm(saida, "semData"), 1);
    EXPECT_EQ(textoEm(saida, "maisAntiga"), "2024.05.17 08:00:00");
    EXPECT_EQ(textoEm(saida, "maisNova"), "2024.05.19 10:00:00");
    EXPECT_DOUBLE_EQ(numeroEm(saida, "horas"), 50.0);
    EXPECT_TRUE(cJSON_IsNull(cJSON_GetObjectItemCaseSensitive(em(r, "extratos"), "dumpDiag.log")));
    const cJSON* ausentes = em(r, "ausentes");
    ASSERT_EQ(cJSON_GetArraySize(ausentes), 1);
    EXPECT_STREQ(cJSON_GetArrayItem(ausentes, 0)->valuestring, "dumpDiag.log");
    cJSON_Delete(r);
}

TEST(SuportePacote, LinhasDanificadasNoLogDeDados) {
    execucao("1.0.0.3", [] { logData(NIVEL_ERROR, "teste", 1, "antes"); });
    FILE* f = platAbrirArquivo(ARQUIVO_LOG_DATA, "a");
    ASSERT_NE(f, nullptr);
    fputs("12/x/34\n", f);  // a line of another kind
    fclose(f);
    logData(NIVEL_ERROR, "teste", 2, "depois");
    adicionarAoZip("anexo.zip");
    char motivo[1024];
    int danificado = 0;
    cJSON* r = relatorioDoPacote("anexo.zip", motivo, sizeof motivo, &danificado);
    ASSERT_NE(r, nullptr) << motivo;
    EXPECT_EQ(danificado, 1);
    EXPECT_EQ(numeroEm(r, "logDados.danificadas"), 1);
    ASSERT_EQ(cJSON_GetArraySize(em(r, "problemas")), 1);
    EXPECT_STREQ(cJSON_GetArrayItem(em(r, "problemas"), 0)->valuestring, "o log de dados tem 1 linhas danificadas");
    // Both errors around it are still read.
    int erros = 0;
    const cJSON* g;
    cJSON_ArrayForEach(g, em(r, "logDados.ultimaExecucao.errosEAvisos")) erros += textoEm(g, "funcao") == "teste";
    EXPECT_EQ(erros, 2);
    EXPECT_TRUE(cJSON_IsNull(em(r, "idTls")));
    cJSON_Delete(r);
}
