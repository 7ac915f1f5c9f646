/*
 * Drives the loggers and the small allocation helpers that report through them, then reads back
 * what reached disk and standard output. logData writes scrambled entries to its own file, which
 * linhasLogDados turns back into text, while logMain and logDiag write plain lines that are also
 * echoed to standard output. Tests share the files under logs, the replaceable allocation hook and
 * the switch that diverts file logging. Many assertions count exact lines, so a test needs those
 * files empty when it starts, and a hook or diversion has to be undone once its part is over.
 */
#include "platform/plataforma.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <string>
#include <vector>

#include "apoio.h"
#include "log/log.h"
#include "log/memoria.h"

// Matches a timestamp such as "Feb 01 10:00:00", 15 bytes with a two-digit day. It is a regex
// fragment, so the tests join it to patterns whose brackets and parentheses are escaped.
static const std::string HORA = "[A-Z][a-z]{2} [0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2}";

TEST(FreeS, PonteiroNuloDeixaUmAviso) {
    free_s(nullptr);
    std::vector<std::string> linhas = linhasLogDados();
    ASSERT_EQ(linhas.size(), 1u);
    EXPECT_TRUE(std::regex_match(linhas[0], std::regex(HORA + " \\[WARNING\\] free_s\\(\\) - Linha 9 # "
                                                              "tentou desalocar um ponteiro nulo\n")))
        << linhas[0];
    // A valid pointer is released silently, so the count stays at the one warning left by the null
    // pointer.
    free_s(malloc(8));
    EXPECT_EQ(linhasLogDados().size(), 1u);
}

TEST(LogData, LinhaNiveisEEmbaralhamento) {
    // The level is also passed as the message argument, so each line carries its own number and a
    // swapped level name or a reordered entry would fail the match.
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

// Pins the on-disk encoding: the byte c at position i becomes (7 * c - i) * 13, and slashes
// separate the numbers. A line starting with "Fe" gives 70 * 7 * 13 = 6370, then (707 - 1) * 13 =
// 9178, written "6370/9178". A reader of existing files depends on this exact form.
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
        // The signed char cast matters above 0x7F: the first byte of "ç", 0xC3, counts as -61, so
        // at position 40 it becomes (-427 - 40) * 13 = -6071. Read as unsigned it would give a
        // positive number.
        esperado += std::to_string((7L * (signed char)plano[i] - (long)i) * 13);
    }
    EXPECT_EQ(entrada, esperado);
    // The accented letters are negative numbers, and the line feed is the last number.
    size_t ultimaBarra = entrada.rfind('/');
    // The entry's own line feed is encoded like the other bytes. In a 46-byte line it sits at
    // position 45 and gives (70 - 45) * 13 = 325. The raw line feed that ends the entry in the
    // file comes on top of it.
    EXPECT_EQ(entrada.substr(ultimaBarra + 1), std::to_string((7L * '\n' - (long)(plano.size() - 1)) * 13));
    EXPECT_NE(entrada.find('-'), std::string::npos);
    EXPECT_NE(plano.find("# ação\n"), std::string::npos);
}

TEST(LogData, MensagemLongaCortadaMantemQuebraDeLinha) {
    std::string longa(5000, 'x');
    logData(NIVEL_ERROR, "funcao", 7, "%s", longa.c_str());
    std::string plano = linhasLogDados()[0];
    // The limit covers the whole unscrambled line: time, level, function, message and line feed.
    // The cut takes the tail of the message, so the header survives and the last byte is still the
    // line feed.
    EXPECT_EQ(plano.size(), 4094u);
    EXPECT_EQ(plano.back(), '\n');
    EXPECT_NE(plano.find("# xxxx"), std::string::npos);
}

TEST(LogMainEDiag, LinhaComHoraEFormatoVazio) {
    testing::internal::CaptureStdout();
    // An empty message still produces a record, made of the time and the separator alone.
    logMain("%s", "");
    logMain("versao %s", "1.0.0.3");
    // The padding of %-10s must survive: "chk_tls" has 7 characters, so three spaces follow it
    // before the bracket.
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
    // Both logMain calls come before the logDiag ones because the captured output is later
    // compared with the main log followed by the diag log. Interleaving them would break that
    // comparison.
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
        // Ending in message text shows that the line feed took the place of a message byte and
        // that nothing else was added at the cut.
        EXPECT_EQ(linhas[0].substr(linhas[0].size() - 4), "yyyy");
        EXPECT_TRUE(std::regex_match(linhas[1], std::regex(HORA + " # (seguinte|outra falha)"))) << linhas[1];
    }
    EXPECT_EQ(saida, lerArquivo("logs/vexdiagnose.log") + lerArquivo("logs/vexdiagnose.diag"));
}

TEST(LogMainEDiag, BytesDeForaNaoEscrevemLinhas) {
    // A page with forged records and a byte cut out of an accented letter: one record,
    // one line, valid UTF-8, in both logs and on standard output.
    const std::string pagina = "<p>\r\nFeb 01 10:00:00 # FINALIZANDO TESTE: chk_tls  ACTION: files\n"
                               "Feb 01 10:00:01 # \x1B[2Jverifica\xC3\xA7\xC3o\tfim\x7F</p>";
    // The expected text spells out the rule: carriage return and line feed become \r and \n, other
    // control bytes and DEL become \xNN, and the tab stays. The complete pair C3 A7 is kept, while
    // the C3 followed by a plain "o" is an unfinished letter and is escaped.
    const std::string escapada = "<p>\\r\\nFeb 01 10:00:00 # FINALIZANDO TESTE: chk_tls  ACTION: files\\n"
                                 "Feb 01 10:00:01 # \\x1B[2Jverifica\xC3\xA7\\xC3o\tfim\\x7F</p>";
    testing::internal::CaptureStdout();
    logMain("html invalido: %s", pagina.c_str());
    logMain("seguinte");
    logDiag("TEST[upd_tls   ] MESSAGE[INVALID  response: %s . ]", pagina.c_str());
    std::string saida = testing::internal::GetCapturedStdout();
    std::vector<std::string> main = linhasDe("logs/vexdiagnose.log");
    ASSERT_EQ(main.size(), 2u);
    EXPECT_TRUE(std::regex_match(main[0], std::regex(HORA + " # html invalido: .*"))) << main[0];
    // find stops at the first separator, the one the logger wrote after the time. The page's own "
    // # " sequences come later and stay inside the message.
    EXPECT_EQ(main[0].substr(main[0].find(" # ") + 3), "html invalido: " + escapada);
    std::vector<std::string> diag = linhasDe("logs/vexdiagnose.diag");
    ASSERT_EQ(diag.size(), 1u);
    EXPECT_EQ(diag[0].substr(diag[0].find(" # ") + 3), "TEST[upd_tls   ] MESSAGE[INVALID  response: " + escapada + " . ]");
    EXPECT_EQ(saida, lerArquivo("logs/vexdiagnose.log") + lerArquivo("logs/vexdiagnose.diag"));
}

TEST(LogMainEDiag, LinhaCortadaComEscapesInteiros) {
    // Escapes grow the message past the line: it is cut at a whole escape or letter,
    // never in the middle of one, and keeps its line feed.
    const struct {
        std::string mensagem, unidade;
    } casos[] = {{std::string(3000, '\n'), "\\n"}, {std::string(2000, '\x01'), "\\x01"}, {"a" + std::string(3000, '\xFF'), "\\xFF"},
                 {"ab" + std::string(2000, '\xC3'), "\\xC3"}, {std::string(1500, 'x') + std::string(1500, '\xE7'), "\\xE7"}};
    // The prefixes shift where the limit falls inside an escape. The time and separator take 18
    // bytes and the line feed one, leaving 4075: two-byte escapes fill 4074 of them, and four-byte
    // ones fill 4072, or 4073 after the leading "a".
    for (const auto& c : casos) {
        SCOPED_TRACE(c.unidade);
        // The log is appended to, so the previous case's record has to go, or the file would hold
        // more than one line feed and the size checks would cover several records.
        remove("logs/vexdiagnose.log");
        testing::internal::CaptureStdout();
        logMain("%s", c.mensagem.c_str());
        testing::internal::GetCapturedStdout();
        std::string bruto = lerArquivo("logs/vexdiagnose.log");
        ASSERT_LE(bruto.size(), 4094u);
        // Less than one unit may be left unused. For \x01 the record must be 4091 to 4094 bytes
        // long, so a cut that dropped one escape too many fails here.
        EXPECT_GT(bruto.size(), 4094u - c.unidade.size());
        EXPECT_EQ(bruto.find('\n'), bruto.size() - 1);
        std::string corpo = bruto.substr(0, bruto.size() - 1);
        EXPECT_EQ(corpo.substr(corpo.size() - c.unidade.size()), c.unidade);
    }
    // Accented letters that reach the cut are left out whole.
    remove("logs/vexdiagnose.log");
    // Each repetition is five bytes, two for each accented letter and one for the "o", so a cut by
    // bytes alone could land inside a letter.
    std::string acentos;
    while (acentos.size() < 5000) acentos += "ção";
    testing::internal::CaptureStdout();
    logMain("%s", acentos.c_str());
    testing::internal::GetCapturedStdout();
    std::string bruto = lerArquivo("logs/vexdiagnose.log");
    ASSERT_LE(bruto.size(), 4094u);
    EXPECT_GT(bruto.size(), 4090u);
    EXPECT_EQ(bruto.find("\\x"), std::string::npos);  // the cut left no byte to escape
    std::string mensagem = bruto.substr(bruto.find(" # ") + 3);
    mensagem.pop_back();
    // With its line feed removed, the message must equal the start of the original text byte for
    // byte, so nothing was replaced or skipped before the cut.
    EXPECT_EQ(acentos.compare(0, mensagem.size(), mensagem), 0);
}

TEST(LogData, EntradaComBytesDeForaContinuaUmaEntrada) {
    // The data log keeps the bytes as they came: its scrambled entry is digits on one
    // line whatever they are, and its own line feed stays the last byte.
    const std::string texto = "json : {\n\t\"a\": \"verifica\xC3\"\r\n}";
    // The text holds raw line feeds, a carriage return and an unfinished letter. Scrambling turns
    // them into numbers, so the file has just two real line feeds, one per entry, and the second
    // entry still starts on its own line.
    logData(NIVEL_INFO, "parseJson", 223, "%s", texto.c_str());
    logData(NIVEL_INFO, "parseJson", 224, "http Code : %ld", 200L);
    std::string bruto = lerArquivo("logs/vexdiagnose.data");
    EXPECT_EQ(std::count(bruto.begin(), bruto.end(), '\n'), 2);
    std::vector<std::string> linhas = linhasLogDados();
    ASSERT_EQ(linhas.size(), 2u);
    EXPECT_EQ(linhas[0].substr(linhas[0].find(" # ") + 3), texto + "\n");
    EXPECT_NE(linhas[1].find("[INFO] parseJson() - Linha 224 # http Code : 200\n"), std::string::npos);
}

// With the folder gone the logger neither creates it again nor gives up: the file is not written,
// but the line still reaches standard output.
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
    // The returned string is allocated for the caller, who releases it with free_s.
    free_s(hora);
}

// Picks out timestamp requests by their size, 20 bytes, so allocations of other sizes still
// succeed while the hook is active.
static bool falhaVinteBytes(size_t, size_t tamanho) { return tamanho == 20; }

// Reporting a failed timestamp through a logger that needs a timestamp could recurse without end.
// The failure lines therefore carry a fixed row of question marks as their time, and the test
// finishing at all is part of what it checks.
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
    // The direct call and the one made inside logMain each leave their pair of failure lines,
    // hence at least four entries.
    ASSERT_GE(linhas.size(), 4u);
    EXPECT_EQ(linhas[0], "??? ?? ??:??:?? [ERROR] getCurrentDateTime() - Linha 41 # "
                         "Falha ao alocar memória para dateTimeString.\n");
    EXPECT_EQ(linhas[1], "??? ?? ??:??:?? [ERROR] getCurrentDateTime() - Linha 42 # retornando null\n");
    // logMain's own missing timestamp is reported once through free_s, with "(null)".
    int avisos = 0;
    for (const std::string& l : linhas)
        if (l == "(null) [WARNING] free_s() - Linha 9 # tentou desalocar um ponteiro nulo\n") avisos++;
    // The warning starts with "(null)" because its own timestamp failed as well. A count of one
    // shows that this second missing timestamp does not set off another warning.
    EXPECT_EQ(avisos, 1);
}

TEST(LogME, FalhaDeixaOParDeLinhas) {
    // Only the first allocation fails, the one logME makes for its caller. Later ones succeed, so
    // the two report lines can still get a real timestamp.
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

// Filled by guardarDesviado and not cleared in between, so the sizes checked below are running
// totals for the whole test.
static std::vector<std::string> desviados;
// Receives the message already formatted, without time or line feed, and flattens the four values
// into one string that can be compared, such as "1 free_s 9 ...".
static void guardarDesviado(int nivel, const char* funcao, int linha, const char* mensagem) {
    desviados.push_back(std::to_string(nivel) + " " + funcao + " " + std::to_string(linha) + " " + mensagem);
}

TEST(LogsDesviados, NenhumArquivoEAsMensagensVaoAoDestino) {
    // Leaves one entry in the file before the diversion. That count of one is the baseline showing
    // that later messages did not reach the data log.
    logData(NIVEL_INFO, "antes", 1, "ainda no arquivo");
    ASSERT_EQ(linhasLogDados().size(), 1u);
    desviarLogsDeArquivo(guardarDesviado);
    logData(NIVEL_ERROR, "parseConnectConfig", 50, "valor %s recusado", "../x");
    free_s(nullptr);
    logMain("linha do log principal");
    logDiag("linha do log diag");
    // Only what goes through logData reaches the destination, including the warning free_s raises
    // by itself. The logMain and logDiag lines are not handed over.
    EXPECT_EQ(desviados, (std::vector<std::string>{"2 parseConnectConfig 50 valor ../x recusado",
                                                   "1 free_s 9 tentou desalocar um ponteiro nulo"}));
    // The logs folder exists, and still nothing more was written there.
    EXPECT_EQ(linhasLogDados().size(), 1u);
    EXPECT_FALSE(platExiste(ARQUIVO_LOG_MAIN));
    EXPECT_FALSE(platExiste(ARQUIVO_LOG_DIAG));
    // A NULL destination drops them.
    desviarLogsDeArquivo(nullptr);
    logData(NIVEL_ERROR, "f", 1, "perdida");
    // Still two: after the switch to NULL the earlier destination is no longer called, and the
    // message does not fall back to the file.
    EXPECT_EQ(desviados.size(), 2u);
    EXPECT_EQ(linhasLogDados().size(), 1u);
    // Turned back, every logger writes its file again.
    desviarLogsDeArquivo(guardarDesviado);
    religarLogsDeArquivo();
    logData(NIVEL_INFO, "depois", 2, "de volta ao arquivo");
    logMain("linha do log principal");
    logDiag("linha do log diag");
    // The destination was set again just before the files were turned back on, so an unchanged
    // total shows that religarLogsDeArquivo detached it.
    EXPECT_EQ(desviados.size(), 2u);
    EXPECT_EQ(contarNoLogDados("[INFO] depois() - Linha 2 # de volta ao arquivo\n"), 1);
    // Exactly one line in each file: the messages logged during the diversion were dropped, not
    // held back and written later.
    EXPECT_EQ(linhasDe("logs/vexdiagnose.log").size(), 1u);
    EXPECT_EQ(linhasDe("logs/vexdiagnose.diag").size(), 1u);
}
