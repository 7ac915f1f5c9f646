#include "platform/plataforma.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "apoio.h"
#include "log/log.h"
#include "log/memoria.h"

static const std::string HORA = "[A-Z][a-z]{2} [0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2}";

TEST(FreeS, PonteiroNuloDeixaUmAviso) {
    free_s(nullptr);
    std::vector<std::string> linhas = linhasLogDados();
    ASSERT_EQ(linhas.size(), 1u);
    EXPECT_TRUE(std::regex_match(linhas[0], std::regex(HORA + " \\[WARNING\\] free_s\\(\\) - Linha 9 # "
                                                              "tentou desalocar um ponteiro nulo\n")))
        << linhas[0];
    free_s(malloc(8));
    EXPECT_EQ(linhasLogDados().size(), 1u);
}

TEST(LogData, LinhaNiveisEEmbaralhamento) {
    for (int nivel = 0; nivel <= 4; nivel++) logData(nivel, "argumentCheck", 293, "SILENTE MODE LIGADO %d", nivel);
    std::vector<std::string> linhas = linhasLogDados();
    ASSERT_EQ(linhas.size(), 5u);
    const char* nomes[] = {"INFO", "WARNING", "ERROR", "LOG", "SYSLOG"};
    for (int nivel = 0; nivel <= 4; nivel++)
        EXPECT_TRUE(std::regex_match(linhas[nivel],
                                     std::regex(HORA + " \\[" + nomes[nivel] +
                                                "\\] argumentCheck\\(\\) - Linha 293 # SILENTE MODE LIGADO " +
                                                std::to_string(nivel) + "\n")))
            << linhas[nivel];
}

TEST(LogData, FormaEmbaralhadaNumeroANumero) {
    logData(NIVEL_INFO, "f", 1, "ação");
    std::string bruto = lerArquivo("logs/vexdiagnose.data");
    ASSERT_FALSE(bruto.empty());
    EXPECT_EQ(bruto.back(), '\n');
    EXPECT_EQ(bruto.find('\n'), bruto.size() - 1);  // one entry, one line
    std::string entrada = bruto.substr(0, bruto.size() - 1);
    std::string plano = linhasLogDados()[0];
    // Rebuild every number from its byte: (7 * c - i) * 13, bytes taken as signed.
    std::string esperado;
    for (size_t i = 0; i < plano.size(); i++) {
        if (i) esperado += "/";
        esperado += std::to_string((7L * (signed char)plano[i] - (long)i) * 13);
    }
    EXPECT_EQ(entrada, esperado);
    // The accented letters are negative numbers, and the line feed is the last number.
    size_t ultimaBarra = entrada.rfind('/');
    EXPECT_EQ(entrada.substr(ultimaBarra + 1), std::to_string((7L * '\n' - (long)(plano.size() - 1)) * 13));
    EXPECT_NE(entrada.find('-'), std::string::npos);
    EXPECT_NE(plano.find("# ação\n"), std::string::npos);
}

TEST(LogData, MensagemLongaCortadaMantemQuebraDeLinha) {
    std::string longa(5000, 'x');
    logData(NIVEL_ERROR, "funcao", 7, "%s", longa.c_str());
    std::string plano = linhasLogDados()[0];
    EXPECT_EQ(plano.size(), 4094u);
    EXPECT_EQ(plano.back(), '\n');
    EXPECT_NE(plano.find("# xxxx"), std::string::npos);
}

TEST(LogMainEDiag, LinhaComHoraEFormatoVazio) {
    testing::internal::CaptureStdout();
    logMain("%s", "");
    logMain("versao %s", "1.0.0.3");
    logDiag("TEST[%-10s]", "chk_tls");
    std::string saida = testing::internal::GetCapturedStdout();
    std::vector<std::string> main = linhasDe("logs/vexdiagnose.log");
    ASSERT_EQ(main.size(), 2u);
    EXPECT_TRUE(std::regex_match(main[0], std::regex(HORA + " # "))) << main[0];
    EXPECT_TRUE(std::regex_match(main[1], std::regex(HORA + " # versao 1.0.0.3"))) << main[1];
    std::vector<std::string> diag = linhasDe("logs/vexdiagnose.diag");
    ASSERT_EQ(diag.size(), 1u);
    EXPECT_TRUE(std::regex_match(diag[0], std::regex(HORA + " # TEST\\[chk_tls   \\]"))) << diag[0];
    // Standard output has the same three lines.
    EXPECT_EQ(saida, lerArquivo("logs/vexdiagnose.log") + lerArquivo("logs/vexdiagnose.diag"));
}

TEST(LogMainEDiag, LinhaCortadaMantemQuebraDeLinha) {
    // A page of a few KB in a record (a proxy's block page in html_check) must not glue
    // the next record onto it, in the main log nor in the diag log.
    std::string longa(5000, 'y');
    testing::internal::CaptureStdout();
    logMain("%s", longa.c_str());
    logMain("seguinte");
    logDiag("%s", longa.c_str());
    logDiag("outra falha");
    std::string saida = testing::internal::GetCapturedStdout();
    for (const char* arquivo : {"logs/vexdiagnose.log", "logs/vexdiagnose.diag"}) {
        SCOPED_TRACE(arquivo);
        std::vector<std::string> linhas = linhasDe(arquivo);
        ASSERT_EQ(linhas.size(), 2u);
        EXPECT_EQ(linhas[0].size(), 4093u);  // 4094 bytes with the line feed
        EXPECT_EQ(linhas[0].substr(linhas[0].size() - 4), "yyyy");
        EXPECT_TRUE(std::regex_match(linhas[1], std::regex(HORA + " # (seguinte|outra falha)"))) << linhas[1];
    }
    EXPECT_EQ(saida, lerArquivo("logs/vexdiagnose.log") + lerArquivo("logs/vexdiagnose.diag"));
}

TEST(LogMainEDiag, PastaAusentePerdeSoOArquivo) {
    ASSERT_EQ(system("rm -rf logs"), 0);
    testing::internal::CaptureStdout();
    logMain("sem pasta");
    std::string saida = testing::internal::GetCapturedStdout();
    EXPECT_NE(saida.find(" # sem pasta\n"), std::string::npos);
    EXPECT_FALSE(platExiste("logs\\vexdiagnose.log"));
}

TEST(GetCurrentDateTime, FormatoEAlocacao) {
    char* hora = getCurrentDateTime();
    ASSERT_NE(hora, nullptr);
    EXPECT_TRUE(std::regex_match(std::string(hora), std::regex(HORA)));
    free_s(hora);
}

static bool falhaVinteBytes(size_t, size_t tamanho) { return tamanho == 20; }

TEST(GetCurrentDateTime, FalhaRelatadaSemPedirOutraHora) {
    // Every timestamp allocation fails; the report must still end.
    falharAlocacoes(falhaVinteBytes);
    testing::internal::CaptureStdout();
    EXPECT_EQ(getCurrentDateTime(), nullptr);
    logMain("depois");
    std::string saida = testing::internal::GetCapturedStdout();
    restaurarChamadas();
    EXPECT_NE(saida.find("(null) # depois\n"), std::string::npos);
    std::vector<std::string> linhas = linhasLogDados();
    ASSERT_GE(linhas.size(), 4u);
    EXPECT_EQ(linhas[0], "??? ?? ??:??:?? [ERROR] getCurrentDateTime() - Linha 41 # "
                         "Falha ao alocar memória para dateTimeString.\n");
    EXPECT_EQ(linhas[1], "??? ?? ??:??:?? [ERROR] getCurrentDateTime() - Linha 42 # retornando null\n");
    // logMain's own missing timestamp is reported once through free_s, with "(null)".
    int avisos = 0;
    for (const std::string& l : linhas)
        if (l == "(null) [WARNING] free_s() - Linha 9 # tentou desalocar um ponteiro nulo\n") avisos++;
    EXPECT_EQ(avisos, 1);
}

TEST(LogME, FalhaDeixaOParDeLinhas) {
    falharAlocacoes([](size_t numero, size_t) { return numero == 0; });
    EXPECT_EQ(logME(100), nullptr);
    restaurarChamadas();
    std::vector<std::string> linhas = linhasLogDados();
    ASSERT_EQ(linhas.size(), 2u);
    EXPECT_NE(linhas[0].find("[ERROR] logME() - Linha 284 # falha ao alocar memoria\n"), std::string::npos);
    EXPECT_NE(linhas[1].find("[ERROR] logME() - Linha 285 # retornando NULL\n"), std::string::npos);
}

TEST(MallocString, CopiaEFalha) {
    char* c = mallocString("ação");
    EXPECT_STREQ(c, "ação");
    free_s(c);
    falharAlocacoes([](size_t numero, size_t) { return numero == 0; });
    EXPECT_EQ(mallocString("x"), nullptr);
    restaurarChamadas();
    EXPECT_EQ(contarNoLogDados("[ERROR] mallocString() - Linha 81 # Erro: Falha ao alocar memória.\n"), 1);
}

static std::vector<std::string> desviados;
static void guardarDesviado(int nivel, const char* funcao, int linha, const char* mensagem) {
    desviados.push_back(std::to_string(nivel) + " " + funcao + " " + std::to_string(linha) + " " + mensagem);
}

TEST(LogsDesviados, NenhumArquivoEAsMensagensVaoAoDestino) {
    logData(NIVEL_INFO, "antes", 1, "ainda no arquivo");
    ASSERT_EQ(linhasLogDados().size(), 1u);
    desviarLogsDeArquivo(guardarDesviado);
    logData(NIVEL_ERROR, "parseConnectConfig", 50, "valor %s recusado", "../x");
    free_s(nullptr);
    logMain("linha do log principal");
    logDiag("linha do log diag");
    EXPECT_EQ(desviados, (std::vector<std::string>{"2 parseConnectConfig 50 valor ../x recusado",
                                                   "1 free_s 9 tentou desalocar um ponteiro nulo"}));
    // The logs folder exists, and still nothing more was written there.
    EXPECT_EQ(linhasLogDados().size(), 1u);
    EXPECT_FALSE(platExiste(ARQUIVO_LOG_MAIN));
    EXPECT_FALSE(platExiste(ARQUIVO_LOG_DIAG));
    // A NULL destination drops them.
    desviarLogsDeArquivo(nullptr);
    logData(NIVEL_ERROR, "f", 1, "perdida");
    EXPECT_EQ(desviados.size(), 2u);
    EXPECT_EQ(linhasLogDados().size(), 1u);
    // Turned back, every logger writes its file again.
    desviarLogsDeArquivo(guardarDesviado);
    religarLogsDeArquivo();
    logData(NIVEL_INFO, "depois", 2, "de volta ao arquivo");
    logMain("linha do log principal");
    logDiag("linha do log diag");
    EXPECT_EQ(desviados.size(), 2u);
    EXPECT_EQ(contarNoLogDados("[INFO] depois() - Linha 2 # de volta ao arquivo\n"), 1);
    EXPECT_EQ(linhasDe("logs/vexdiagnose.log").size(), 1u);
    EXPECT_EQ(linhasDe("logs/vexdiagnose.diag").size(), 1u);
}
