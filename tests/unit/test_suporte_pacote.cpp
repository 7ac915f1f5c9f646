#include "platform/plataforma.h"

#include <gtest/gtest.h>

#include <cjson/cJSON.h>

#include <string>
#include <vector>

#include "apoio.h"
#include "app/entrada.h"
#include "app/estado.h"
#include "bundle/pacote.h"
#include "escuta_udp.h"
#include "log/log.h"
#include "log/memoria.h"
#include "probes/registro.h"
#include "relato/syslog.h"
#include "resultados/causas.h"
#include "resultados/execucao_check.h"
#include "resultados/resultados.h"
#include "settings/configuracoes.h"
#include "suporte/datas_pacote.h"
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

// Failures that name their likely cause, as the checks do.
static StructDeResultadoValidacao* nomeNaoResolvido(StructDeValidacao) {
    StructDeResultadoValidacao* r = desfecho(0, RESULT_REQUEST_FAILED, "");
    definirCausa(r, CAUSA_NOME_NAO_RESOLVIDO, "Could not resolve host: update.exemplo", "update.exemplo não resolve");
    return r;
}
static int32_t taxaDoServidor;
static const char* causaDaTaxa;
static StructDeResultadoValidacao* taxaRuim(StructDeValidacao) {
    StructDeResultadoValidacao* r = desfecho(taxaDoServidor, RESULT_INVALID, "srv1.exemplo:443");
    definirCausa(r, CAUSA_CONEXOES_FALHANDO, "contagens do log", "%s", causaDaTaxa);
    return r;
}
static void checkDeTaxaRuim(int32_t acao, int32_t taxa, const char* causa) {
    taxaDoServidor = taxa;
    causaDaTaxa = causa;
    StructDeValidacao descritor = {TIPO_ESPECIFICO, nullptr, taxaRuim};
    executarCheck(TESTE_SRV_TLS, acao, &descritor, 1);
}
// A rate check's noted success: its message has no prefix, as a failure of RESULT_FAILED.
static StructDeResultadoValidacao* taxaBoa(StructDeValidacao) {
    return desfecho(100, RESULT_VALID_NOTE, "srv2.exemplo:443");
}
// A success message of two lines, as a value holding a line feed gives.
static StructDeResultadoValidacao* valorDeDuasLinhas(StructDeValidacao) {
    return desfecho(1, RESULT_VALIDATION_SUCCESSFUL, "Ativo\nsegunda linha");
}

static void check(int32_t teste, int32_t acao, FuncaoDeValidacao validar) {
    StructDeValidacao descritor = {TIPO_ESPECIFICO, nullptr, validar};
    executarCheck(teste, acao, &descritor, 1);
}

// A failed check as a program that names no cause wrote it: the composed message and
// the user message, then the result handed on (to the diag log, or as a datagram).
static void checkFalhoSemCausa(int32_t teste, int32_t acao, int32_t resultado, const char* mensagem) {
    logMain("INICIANDO TESTE: %s  ACTION: %s", nomesTestes[teste], nomesAcoes[acao]);
    logMain("%s", mensagem);
    logMain("%s", mensagensUsuario[teste]);
    logMain("FINALIZANDO TESTE: %s  ACTION: %s", nomesTestes[teste], nomesAcoes[acao]);
    TestResultInfo* r = criarTestResultInfo(teste, acao, resultado, mallocString(mensagem));
    ASSERT_NE(r, nullptr);
    r->falhou = 1;
    r->indiceMensagem = teste;
    resultResolve(r);
}

// One start of the program as the entry logs it, its checks, and the end line.
static void execucao(const char* versao, void (*checks)(), bool silencioso = false) {
    logMain("versao %s", versao);
    logMain("------------------INICIO------------------");
    char programa[] = "vexdiagnose.exe";
    char opcao[] = "-s";
    char* argv[] = {programa, opcao, nullptr};
    argumentCheck(silencioso ? 2 : 1, argv);
    // As the entry's silent run does: each result leaves as a datagram.
    if (silencioso) definirRelatorDeResultados(syslog);
    checks();
    definirRelatorDeResultados(nullptr);
    logMain("--------------------FIM--------------------");
}

// Today's date in the form of the report's ISO fields, for a timestamp written now.
static std::string hojeIso() {
    time_t agora = time(nullptr);
    struct tm partes;
    localtime_r(&agora, &partes);
    char texto[16];
    strftime(texto, sizeof texto, "%Y-%m-%d", &partes);
    return texto;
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

static std::vector<std::string> textos(const cJSON* lista) {
    std::vector<std::string> saida;
    const cJSON* item;
    cJSON_ArrayForEach(item, lista) saida.push_back(cJSON_IsString(item) ? item->valuestring : "<não texto>");
    return saida;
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
    // No check failed, so this bundle lacks the diag log too, which every real one has.
    EXPECT_EQ(textos(em(r, "problemas")),
              (std::vector<std::string>{"o log de dados tem 1 linhas danificadas",
                                        "falta a entrada vexdiagnose.diag, que o programa sempre põe no pacote"}));
    // Both errors around it are still read.
    int erros = 0;
    const cJSON* g;
    cJSON_ArrayForEach(g, em(r, "logDados.ultimaExecucao.errosEAvisos")) erros += textoEm(g, "funcao") == "teste";
    EXPECT_EQ(erros, 2);
    EXPECT_TRUE(cJSON_IsNull(em(r, "idTls")));
    cJSON_Delete(r);
}

// A silent run whose datagrams reach a collector of its own: the datagram copies in
// the data log are the checks, and the entry sets modoSilente from "-s" and the syslog
// reporter for the run.
class PacoteSilencioso : public testing::Test {
protected:
    EscutaUdp coletor;
    void SetUp() override {
        ASSERT_TRUE(abrirEscutaUdp(&coletor, 3501)) << "no loopback address free for the collector";
        unsetenv("VEXDIAGNOSE_CONFIG");
        escreverArquivo(pastaDoTeste() + "/vexdiagnose.json", "{\"hostColetorSyslog\": \"" + coletor.endereco + "\"}");
        iniciarConfiguracoes(pastaDoTeste().c_str(), nullptr);
        idTls = mallocString("42");
    }
    void TearDown() override {
        fecharEscutaUdp(&coletor);
        esquecerIdTls();
        esquecerEstadoDaEntrada();
        descartarConfiguracoes();
    }
};

struct CheckEsperado {
    const char* teste;
    const char* acao;
    const char* resultado;  // as JSON
    const char* passou;
    const char* mensagem;
    const char* causa;  // "codigo: texto", or "null"
};

static std::string comoJson(const cJSON* item) {
    if (!item) return "<ausente>";
    char* texto = cJSON_PrintUnformatted(item);
    std::string saida = texto ? texto : "";
    cJSON_free(texto);
    return saida;
}

static void conferirChecks(const cJSON* r, const std::vector<CheckEsperado>& esperados) {
    const cJSON* checks = em(r, "checks");
    ASSERT_EQ(cJSON_GetArraySize(checks), (int)esperados.size()) << comoJson(checks);
    for (size_t i = 0; i < esperados.size(); i++) {
        const cJSON* c = cJSON_GetArrayItem(checks, (int)i);
        const CheckEsperado& e = esperados[i];
        SCOPED_TRACE("check " + std::to_string(i) + ": " + comoJson(c));
        EXPECT_EQ(textoEm(c, "teste") + " " + textoEm(c, "acao"), std::string(e.teste) + " " + e.acao);
        EXPECT_EQ(comoJson(em(c, "resultado")), e.resultado);
        EXPECT_EQ(comoJson(em(c, "passou")), e.passou);
        EXPECT_EQ(textoEm(c, "mensagem"), e.mensagem);
        const cJSON* causa = em(c, "causa");
        EXPECT_EQ(cJSON_IsObject(causa) ? textoEm(causa, "codigo") + ": " + textoEm(causa, "texto") : comoJson(causa),
                  e.causa);
        EXPECT_EQ(textoEm(c, "horaIso").substr(0, 10), hojeIso());
    }
}

TEST_F(PacoteSilencioso, TresTaxasFalhasComSuasCausas) {
    execucao("1.0.0.3", [] {
        // A cause whose check's datagram never came: the next copy is the arrival
        // check's probe, which no cause belongs to.
        logData(NIVEL_INFO, "registrarCausa", 1, "Causa provável (syslog_nao_chegou): de um check sem datagrama");
        syslog(criarTestResultInfo(TESTE_CHK_SYSLOG, ACAO_SILENT_TEST, 1, mallocString("test syslog")));
        // A failure as a program that names no cause wrote it.
        checkFalhoSemCausa(TESTE_CHK_WS, ACAO_POSTWS, 0, "Request failed . ");
        check(TESTE_CHK_TLS, ACAO_FILES, passa);
        checkDeTaxaRuim(ACAO_8H, 28, "srv1.exemplo:443: 2 de 7 conexões na janela de 8 horas");
        check(TESTE_SRV_TLS, ACAO_8H, taxaBoa);
        checkDeTaxaRuim(ACAO_2H, 0, "srv1.exemplo:443: 0 de 3 conexões na janela de 2 horas");
        checkDeTaxaRuim(ACAO_30M, 0, "srv1.exemplo:443: 0 de 3 conexões na janela de 30 minutos");
        syslog(criarTestResultInfo(TESTE_TST_END, ACAO_VAZIA, 1, mallocString("")));
    }, true);
    // The diag line an earlier interactive run left, without which nothing is packed.
    escreverArquivo("logs/vexdiagnose.diag",
                    "Dec 01 10:00:00 # TEST[chk_tls   ] NUMBER[1] ACTION[files          ] RESULT[ 0  ] MESSAGE[x . ]\n");
    ASSERT_EQ(contarNoLogDados("[SYSLOG] syslog() - Linha 253"), 8);
    adicionarAoZip("vxe-42.zip");

    char motivo[1024];
    int danificado = -1;
    cJSON* r = relatorioDoPacote("vxe-42.zip", motivo, sizeof motivo, &danificado);
    ASSERT_NE(r, nullptr) << motivo;
    EXPECT_EQ(comoJson(em(r, "problemas")), "[]");
    EXPECT_EQ(danificado, 0);
    EXPECT_EQ(numeroEm(r, "versaoFormato"), 2);
    EXPECT_EQ(textoEm(r, "origemChecks"), "datagramas do log de dados");
    conferirChecks(r, {
        {"chk_ws", "postws", "0", "false", "Request failed . ", "null"},
        {"chk_tls", "files", "1", "true", "validated", "null"},
        {"srv_tls", "8h", "28", "false", "INVALID  srv1.exemplo:443 . ",
         "conexoes_falhando: srv1.exemplo:443: 2 de 7 conexões na janela de 8 horas"},
        {"srv_tls", "8h", "100", "true", "srv2.exemplo:443 . ", "null"},
        {"srv_tls", "2h", "0", "false", "INVALID  srv1.exemplo:443 . ",
         "conexoes_falhando: srv1.exemplo:443: 0 de 3 conexões na janela de 2 horas"},
        {"srv_tls", "30m", "0", "false", "INVALID  srv1.exemplo:443 . ",
         "conexoes_falhando: srv1.exemplo:443: 0 de 3 conexões na janela de 30 minutos"},
    });
    const cJSON* primeiro = cJSON_GetArrayItem(em(r, "checks"), 0);
    EXPECT_EQ(textoEm(primeiro, "mensagemUsuario"), mensagensUsuario[TESTE_CHK_WS]);
    // The diag log's only line is of an earlier run.
    EXPECT_FALSE(cJSON_IsTrue(em(cJSON_GetArrayItem(em(r, "logDiag.checksFalhos"), 0), "daUltimaRodada")));
    EXPECT_EQ(textoEm(r, "logDados.ultimaExecucao.zip"), "vxe-42.zip");
    cJSON_Delete(r);
}

TEST(SuportePacote, RodadaInterativaComCausa) {
    execucao("1.0.0.3", [] {
        check(TESTE_CHK_TLS, ACAO_FILES, passa);
        check(TESTE_CHK_TLS, ACAO_STT, valorDeDuasLinhas);
        check(TESTE_CHK_WS, ACAO_POSTWS, nomeNaoResolvido);
    });
    adicionarAoZip("vxe-42.zip");
    char motivo[1024];
    int danificado = -1;
    cJSON* r = relatorioDoPacote("vxe-42.zip", motivo, sizeof motivo, &danificado);
    ASSERT_NE(r, nullptr) << motivo;
    EXPECT_EQ(comoJson(em(r, "problemas")), "[]");
    EXPECT_EQ(textoEm(r, "origemChecks"), "log principal e log diag");
    // A passed check's result is written nowhere; the failed one's is in its diag line.
    conferirChecks(r, {
        {"chk_tls", "files", "null", "true", "validated", "null"},
        // A value of two lines is one record: the main log writes its line feed escaped.
        {"chk_tls", "stt", "null", "true", "Validation successful. Value found: Ativo\\nsegunda linha . ", "null"},
        {"chk_ws", "postws", "0", "false", "Request failed . ", "nome_nao_resolvido: update.exemplo não resolve"},
    });
    // The cause line between the user message and the check's end does not hide the
    // failure from the round.
    EXPECT_EQ(comoJson(em(r, "execucao.rodada.falhas")), "[\"chk_ws postws\"]");
    EXPECT_TRUE(cJSON_IsTrue(em(cJSON_GetArrayItem(em(r, "logDiag.checksFalhos"), 0), "daUltimaRodada")));
    cJSON_Delete(r);
}

// The logs' timestamps have no year: the zip entry's time gives it.
TEST(DatasPacote, AnoDaHoraDoLog) {
    struct Caso {
        const char* hora;
        DataCivil referencia;
        const char* iso;  // "" when it can't be dated
    } casos[] = {
        {"Dec 19 05:35:49", {2024, 12, 20, 9, 0, 0}, "2024-12-19T05:35:49"},
        // Packed in January: the December lines are of the year before.
        {"Dec 30 23:59:58", {2025, 1, 2, 8, 0, 0}, "2024-12-30T23:59:58"},
        {"Jan 02 07:59:00", {2025, 1, 2, 8, 0, 0}, "2025-01-02T07:59:00"},
        // Up to a day past the packing still counts as its year; more does not.
        {"Dec 21 08:59:59", {2024, 12, 20, 9, 0, 0}, "2024-12-21T08:59:59"},
        {"Dec 21 09:00:01", {2024, 12, 20, 9, 0, 0}, "2023-12-21T09:00:01"},
        // February 29th belongs to the last leap year.
        {"Feb 29 12:00:00", {2025, 3, 1, 0, 0, 0}, "2024-02-29T12:00:00"},
        {"Feb 29 12:00:00", {2024, 3, 1, 0, 0, 0}, "2024-02-29T12:00:00"},
        {"Feb 30 12:00:00", {2025, 3, 1, 0, 0, 0}, ""},
        {"Dez 19 05:35:49", {2024, 12, 20, 9, 0, 0}, ""},
        {"Dec 19 5:35:49 ", {2024, 12, 20, 9, 0, 0}, ""},
        {"(null)", {2024, 12, 20, 9, 0, 0}, ""},
        {"Dec 19 05:35:49", {0, 0, 0, 0, 0, 0}, ""},
    };
    for (const Caso& caso : casos) {
        DataCivil data = {};
        char iso[20] = "";
        if (dataDeHoraLog(caso.hora, strlen(caso.hora), &caso.referencia, &data)) escreverIso(&data, iso);
        EXPECT_STREQ(iso, caso.iso) << caso.hora << " packed " << caso.referencia.ano << "-" << caso.referencia.mes;
    }
}
