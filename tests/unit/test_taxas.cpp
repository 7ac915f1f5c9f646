/*
 * Checks how connection and send success rates are worked out from a client's log, first by
 * calling the percentage functions directly and then through the six entries that record results.
 * A test writes log lines of chosen ages, plants the decoded configuration as global text, runs
 * the code and compares the percentage, the result code, the recorded messages and the lines left
 * in the logs. The parsed log, the connection settings and the decoded text outlive a call, so a
 * case that changes one of them must forget the old copy or use a new file name. The two kinds of
 * rate differ at the limit: exactly 50 fails for connections and passes for sends.
 */
#include "platform/plataforma.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "apoio.h"
#include "apoio_cliente.h"
#include "client/configuracao_cliente.h"
#include "client/corte_log.h"
#include "client/taxas.h"
#include "log/memoria.h"
#include "log/textos.h"
#include "resultados/resultados.h"

// The first member is the line's age in seconds and the second its text. A negative age dates the
// line ahead of the clock, as -36030 does by a little over 10 h.
typedef std::vector<std::pair<int64_t, std::string>> Linhas;

// The record keeps its message in Base64, so tests compare the decoded text. The length is not
// asked for, so the text is read up to its first zero byte, and it is copied before the buffer is
// released.
static std::string mensagemDe(const TestResultInfo* r) {
    char* t = base64Decode(r->mensagem, strlen(r->mensagem), nullptr);
    std::string s(t);
    free_s(t);
    return s;
}

// The client's folder with its output log, and the configuration as a passed
// crypto check leaves it.
static std::string prepararCliente(const std::string& configuracao, const Linhas& linhas,
                                   const std::string& saida = "saida.log") {
    std::string pasta = criarPastaCliente();
    escreverArquivo(pasta + "/" + saida, textoLogCliente(linhas));
    // Forgetting must come before the assignment: in the other order the text just planted would
    // be the one lost.
    esquecerTextoDecodificado();
    textoDecodificado = mallocString(configuracao.c_str());
    return pasta;
}

// The successes come first and are the oldest: 2 of 3 gives connected lines aged 1000 s and 999 s,
// then a failed one aged 998 s. Sucessos must not exceed tentativas, or fewer successes are
// written than the caller expects.
static Linhas conexoes(const std::string& servidor, int sucessos, int tentativas) {
    Linhas l;
    for (int i = 0; i < tentativas; i++)
        l.push_back({1000 - i, i < sucessos ? "s_connect: connected " + servidor + " (TLS 1.3)"
                                            : "s_connect: " + servidor + " falhou: tempo esgotado"});
    return l;
}

// A send counts as a success when nothing is left pending. The failing text says 10 on purpose:
// "10 byte(s)" ends in "0 byte(s)", so a search for that ending alone would count each failure as
// a success.
static Linhas envios(int zeroBytes, int total) {
    Linhas l;
    for (int i = 0; i < total; i++)
        l.push_back({1000 - i, i < zeroBytes ? "sent to socket; sent to TLS, 0 byte(s) pending"
                                             : "sent to socket; sent to TLS, 10 byte(s) pending"});
    return l;
}

// Filled again by each call of executar, so it describes the last entry run and must be read
// before the next one.
static std::vector<std::string> principal;

// The results recorded by one entry, with the main log's lines it wrote.
static std::vector<const TestResultInfo*> executar(void (*entrada)()) {
    // Results are appended to the global array, so the count taken before the run marks where this
    // entry's own results begin.
    int antes = globalTestResultInfoArrayCount;
    testing::internal::CaptureStdout();
    entrada();
    std::string saida = testing::internal::GetCapturedStdout();
    principal.clear();
    // Takes the text between " # " and the end of the line: "... # porcentagem 66%" gives
    // "porcentagem 66%". On a last line without a line feed the length becomes huge and substr
    // stops at the end of the text.
    for (size_t p = 0; (p = saida.find(" # ", p)) != std::string::npos; p += 3)
        principal.push_back(saida.substr(p + 3, saida.find('\n', p) - p - 3));
    // The vector is new but the pointers in it still belong to the global array; callers must not
    // release them.
    return std::vector<const TestResultInfo*>(globalTestResultInfoArray + antes,
                                              globalTestResultInfoArray + globalTestResultInfoArrayCount);
}

// Compares whole lines, so a message with anything before or after the expected text does not
// match.
static bool noPrincipal(const std::string& linha) {
    for (const std::string& l : principal)
        if (l == linha) return true;
    return false;
}

// The percentage is truncated, not rounded, and the verdict uses the truncated value: 101 of 199
// is 50.75%, becomes 50 and fails, since connections must exceed 50. For 53 of 100 the ratio times
// 100 falls just short of 53 and gives 52; 59 of 100 gives 58 in the same way. With no attempt at
// all the rate is 100 and passes.
TEST(PorcentagemSucessoConexao, Proporcoes) {
    struct Caso {
        int sucessos, tentativas;
        int porcentagem, codigo;
        const char* razao;  // nullptr: no attempt, nothing logged
    } casos[] = {
        {2, 3, 66, RESULT_VALID_NOTE, "0.666667"}, {1, 2, 50, RESULT_INVALID, "0.500000"},
        {0, 0, 100, RESULT_VALID_NOTE, nullptr},   {53, 100, 52, RESULT_VALID_NOTE, "0.530000"},
        {59, 100, 58, RESULT_VALID_NOTE, "0.590000"}, {101, 199, 50, RESULT_INVALID, "0.507538"},
        {0, 4, 0, RESULT_INVALID, "0.000000"},     {7, 7, 100, RESULT_VALID_NOTE, "1.000000"},
    };
    int n = 0;
    for (const Caso& c : casos) {
        SCOPED_TRACE(testing::Message() << c.sucessos << " of " << c.tentativas);
        // A new name for each case keeps the parsed log of the previous case from being used
        // again, as the cache is not cleared in this loop.
        std::string arquivo = "saida" + std::to_string(n++) + ".log";
        Linhas linhas = conexoes("srv1:443", c.sucessos, c.tentativas);
        // Lines of another server, and sends, count for nothing here.
        linhas.push_back({900, "s_connect: connected srv2:443"});
        linhas.push_back({900, "sent to socket; sent to TLS, 0 byte(s) pending"});
        prepararCliente("", linhas, arquivo);
        // The lines are at most 1000 s old, well inside the window, so the counts alone decide
        // these cases.
        StructTaxaConexao taxa = {0, 8.0f, "srv1:443", arquivo.c_str()};
        // The checks below expect a line exactly once, so what earlier cases wrote to the data log
        // has to go first.
        platRemoverArquivo("logs\\vexdiagnose.data");
        testing::internal::CaptureStdout();
        StructDeResultadoValidacao* r =
            porcentagemSucessoConexao(StructDeValidacao{TIPO_ESPECIFICO, &taxa, porcentagemSucessoConexao});
        std::string saida = testing::internal::GetCapturedStdout();
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->valido, c.porcentagem);
        EXPECT_EQ(r->codigo, c.codigo);
        EXPECT_STREQ(r->texto, "srv1:443");
        EXPECT_NE(saida.find(" # porcentagem " + std::to_string(c.porcentagem) + "%\n"), std::string::npos);
        // The search text is built and logged even when there is no attempt to count; the counters
        // and the ratio are logged only when there is one.
        EXPECT_EQ(contarNoLogDados("[INFO] porcentagemSucesso() - Linha 91 # concat s_connect: connected srv1:443\n"), 1);
        if (c.razao) {
            EXPECT_EQ(contarNoLogDados("[INFO] porcentagemSucesso() - Linha 134 # contadorDeOcorrenciaServidorConnected = " +
                                       std::to_string(c.sucessos) + "\n"),
                      1);
            EXPECT_EQ(contarNoLogDados("[INFO] porcentagemSucesso() - Linha 135 # contadorDeOcorrenciaServidor =  " +
                                       std::to_string(c.tentativas) + "\n"),
                      1);
            EXPECT_EQ(contarNoLogDados("[INFO] porcentagemSucesso() - Linha 138 # porcentagem de sucesso " +
                                       std::string(c.razao) + "\n"),
                      1);
        } else {
            EXPECT_EQ(contarNoLogDados("contadorDeOcorrencia"), 0);
        }
    }
}

TEST(PorcentagemSucessoConexao, ServidorLongoDemaisNaoContaSucessos) {
    // With "s_connect: connected " in front, the search text reaches 1031 characters and
    // concat_strings refuses it. The successes then count 0 while the attempts still count 3, so
    // the rate is 0% and fails, instead of passing with the 100% of a log without attempts.
    std::string longo(1010, 'x');
    prepararCliente("", conexoes(longo, 3, 3));
    StructTaxaConexao taxa = {0, 2.0f, longo.c_str(), "saida.log"};
    testing::internal::CaptureStdout();
    StructDeResultadoValidacao* r =
        porcentagemSucessoConexao(StructDeValidacao{TIPO_ESPECIFICO, &taxa, porcentagemSucessoConexao});
    testing::internal::GetCapturedStdout();
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->valido, 0);
    EXPECT_EQ(r->codigo, RESULT_INVALID);
    EXPECT_EQ(contarNoLogDados("[ERROR] concat_strings() - Linha 63 # Erro ao concatenar strings: "), 1);
    EXPECT_EQ(contarNoLogDados("contadorDeOcorrenciaServidor =  3\n"), 1);
}

// Here 50 is enough to pass, unlike the connections' check. The truncated value decides again: 49
// of 99 is 49.49%, becomes 49 and fails, while 101 of 199 becomes 50 and passes.
TEST(PorcentagemSucessoTroca, Proporcoes) {
    struct Caso {
        int zero, total;
        int porcentagem, codigo;
        const char* razao;
    } casos[] = {
        {5, 10, 50, RESULT_VALID, "0.500000"},   {4, 10, 40, RESULT_INVALID, "0.400000"},
        {0, 0, 100, RESULT_VALID, nullptr},      {101, 199, 50, RESULT_VALID, "0.507538"},
        {49, 99, 49, RESULT_INVALID, "0.494949"}, {3, 3, 100, RESULT_VALID, "1.000000"},
    };
    // The sends' check is handed no file name, so the log has to be named by output= in the
    // configuration. One folder serves all the cases, each writing its log over the last.
    std::string pasta = prepararCliente("failover=1\noutput=saida.log\n", {});
    for (const Caso& c : casos) {
        SCOPED_TRACE(testing::Message() << c.zero << " of " << c.total);
        Linhas linhas = envios(c.zero, c.total);
        // Half a send, or a connection, is no send.
        linhas.push_back({900, "sent to socket, 0 byte(s)"});
        linhas.push_back({900, "s_connect: connected srv 0 byte(s)"});
        escreverArquivo(pasta + "/saida.log", textoLogCliente(linhas));
        esquecerCorteLogCache();  // a new log under the same name
        platRemoverArquivo("logs\\vexdiagnose.data");
        // The argument travels as an untyped pointer: a bare float of hours for sends, a
        // StructTaxaConexao for connections. The compiler cannot catch the wrong one.
        float horas = 2.0f;
        testing::internal::CaptureStdout();
        StructDeResultadoValidacao* r =
            porcentagemSucessoTroca(StructDeValidacao{TIPO_ESPECIFICO, &horas, porcentagemSucessoTroca});
        std::string saida = testing::internal::GetCapturedStdout();
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->valido, c.porcentagem);
        EXPECT_EQ(r->codigo, c.codigo);
        EXPECT_STREQ(r->texto, "");
        EXPECT_NE(saida.find(" # porcentagem " + std::to_string(c.porcentagem) + "%\n"), std::string::npos);
        if (c.razao) {
            EXPECT_EQ(contarNoLogDados("[INFO] porcentagemSucesso() - Linha 49 # contador0Bytes  " +
                                       std::to_string(c.zero) + "\n"),
                      1);
            EXPECT_EQ(contarNoLogDados("[INFO] porcentagemSucesso() - Linha 50 # contadorDeSend " +
                                       std::to_string(c.total) + "\n"),
                      1);
            EXPECT_EQ(contarNoLogDados("[INFO] porcentagemSucesso() - Linha 54 # porcentagem de sucesso " +
                                       std::string(c.razao) + "\n"),
                      1);
        } else {
            EXPECT_EQ(contarNoLogDados("contadorDeSend"), 0);
        }
    }
}

TEST(Taxas, SeisEntradasUmCorte) {
    // Newest first: two successes inside 18000 s, one failure that closes the short
    // window, one more inside 72000 s, one that closes the middle window, two more
    // inside 288000 s. Each closing line counts in the wider windows. Three servers:
    // only the first has lines.
    Linhas linhas = {{100100, "s_connect: srvA falhou"},
                     {100050, "s_connect: srvA falhou"},
                     {100000, "s_connect: srvA falhou (fecha a do meio)"},
                     {20100, "s_connect: srvA falhou"},
                     {20000, "s_connect: srvA falhou (fecha a curta)"},
                     {200, "s_connect: connected srvA"},
                     {100, "s_connect: connected srvA"}};
    prepararCliente("debug=1\nconnect=srvA\nconnect=srvB\nconnect=srvC\noutput=saida.log\n", linhas);
    struct Caso {
        void (*entrada)();
        const char* acao;
        // Both vectors follow the order of the recorded results: one per connect= line for the
        // connection entries, a single one for the sends. A server without lines passes with 100
        // and its message lacks the INVALID mark; the sends pass with 100 because this log holds
        // none.
        std::vector<std::string> mensagens;
        std::vector<int> resultados;
    } casos[] = {
        // 2 of 7 in the longest window: 28, a failure.
        {validarTls8h, "8h", {"INVALID  srvA . ", "srvB . ", "srvC . "}, {28, 100, 100}},
        // 2 of 4 in the middle window, for "2h" and "30m" alike: 50 fails.
        {validarTls2h, "2h", {"INVALID  srvA . ", "srvB . ", "srvC . "}, {50, 100, 100}},
        {validarTls30m, "30m", {"INVALID  srvA . ", "srvB . ", "srvC . "}, {50, 100, 100}},
        {validarTroca8h, "8h", {"validated"}, {100}},
        {validarTroca2h, "2h", {"validated"}, {100}},
        {validarTroca30m, "30m", {"validated"}, {100}},
    };
    int i = 0;
    for (const Caso& c : casos) {
        SCOPED_TRACE(i++);
        std::vector<const TestResultInfo*> r = executar(c.entrada);
        ASSERT_EQ(r.size(), c.mensagens.size());
        for (size_t k = 0; k < r.size(); k++) {
            // The trace has already advanced i, so it runs from 1 to 6 here: the first three cases
            // are the connection entries and the rest the sends.
            EXPECT_STREQ(r[k]->nomeTeste, i <= 3 ? "srv_tls" : "srv_end");
            EXPECT_STREQ(r[k]->nomeAcao, c.acao);
            EXPECT_EQ(mensagemDe(r[k]), c.mensagens[k]);
            EXPECT_EQ(r[k]->resultado, c.resultados[k]);
        }
    }
    // Each pivot is the number of lines, counted from the newest, that fit in its window: ages 100
    // and 200 for the short one; those plus 20000 and 20100 for the middle one; all seven for the
    // longest.
    ASSERT_NE(corteLogCache, nullptr);
    EXPECT_EQ(corteLogCache->pivo30, 2);
    EXPECT_EQ(corteLogCache->pivo2, 4);
    EXPECT_EQ(corteLogCache->pivo8, 7);
    // Written when the log is cut. Once in the whole test shows that the five later entries worked
    // from the cut made by the first.
    EXPECT_EQ(contarNoLogDados("# O valor de length: "), 1);
    // Index 0 is srvA's failure in the 8h check, which holds only if the results array was empty
    // when the test began.
    EXPECT_EQ(mensagensUsuario[globalTestResultInfoArray[0]->indiceMensagem],
              std::string("Baixas taxas de conexão com os servidores. Favor verificar liberações de firewall ou proxy."));
}

// The 2h check's verdict from every line whose age lies within its window, in any
// order; lines dated ahead of the clock count as the newest, and when they decide a
// failure the cause names the clock.
TEST(Taxas, VeredictoPelaIdadeDasLinhas) {
    // The leads are 30 s past whole minutes: a slow run (the sanitizers, a busy machine)
    // reads the clock a moment after the log was written and must still read "10 h 00 min".
    const int64_t ATRASO = 1440030;  // a PDV clock 400 h behind its log
    const std::string OK = "s_connect: connected srv (TLS 1.3)", FALHA = "s_connect: srv falhou: tempo esgotado";
    const std::string INTEIRO = "sent to socket; sent to TLS, 0 byte(s) pending",
                      PARTIDO = "sent to socket; sent to TLS, 10 byte(s) pending";
    // The window is 72000 s. In the first case the line aged 108000 s sits among newer ones and
    // must be skipped without ending the count: stopping there would leave no attempt and a pass
    // with 100. In its twin for sends, counting that old line would give 2 of 4, a pass, instead
    // of 1 of 3.
    struct Caso {
        const char* nome;
        Linhas linhas;  // oldest first, as the file holds them
        bool troca;     // the sends' check, else the connections'
        int porcentagem;
        // The clock is blamed when the rate would pass without the lines dated ahead: 2 of 5 fails
        // with 40, but 2 of 3 without them gives 66. When 1 of 4 becomes 0 of 3 it fails either
        // way, so the cause stays with the connections.
        const char* causa;   // nullptr: passed
        const char* trecho;  // in the cause's text, or in the data log when it passed
    } casos[] = {
        // The clock went 30 h back for a moment, then was set right.
        {"relogio errado e acertado", {{3600, FALHA}, {1800, FALHA}, {108000, FALHA}, {60, "outra linha qualquer"}},
         false, 0, "conexoes_falhando", "0 de 2 nas últimas 20 h (a janela de 2h e 30m)"},
        {"relogio errado e acertado, envios",
         {{3600, INTEIRO}, {1800, PARTIDO}, {900, PARTIDO}, {108000, INTEIRO}, {60, "outra"}},
         true, 33, "envios_falhando", "1 de 3 nas últimas 20 h"},
        {"adiantadas decidem a falha", {{7200, FALHA}, {3600, OK}, {60, OK}, {-30000, FALHA}, {-36030, FALHA}},
         false, 40, "relogio",
         "2 linhas do log do cliente estão datadas até 10 h 00 min à frente do relógio deste PDV: o relógio foi "
         "atrasado? Contadas como as mais novas, são elas que fazem a taxa falhar: 2 de 5 tentativas de conexão com "
         "srv com sucesso nas últimas 20 h (a janela de 2h e 30m), 0 de 2 nas linhas adiantadas; acerte a data e a "
         "hora do PDV"},
        {"PDV atras do log inteiro", {{-ATRASO + 120, OK}, {-ATRASO + 60, FALHA}, {-ATRASO, FALHA}}, false, 33,
         "relogio", "3 linhas do log do cliente estão datadas até 400 h 00 min à frente do relógio deste PDV"},
        {"PDV atras do log inteiro, envios", {{-ATRASO + 120, INTEIRO}, {-ATRASO + 60, PARTIDO}, {-ATRASO, PARTIDO}},
         true, 33, "relogio",
         "3 linhas do log do cliente estão datadas até 400 h 00 min à frente do relógio deste PDV: o relógio foi "
         "atrasado? Contadas como as mais novas, são elas que fazem a taxa falhar: 1 de 3 envios sem sobra nas "
         "últimas 20 h (a janela de 2h e 30m), 1 de 3 nas linhas adiantadas; acerte a data e a hora do PDV"},
        // Failing without them too: the connections' cause, the clock told beside it.
        {"adiantadas sem decidir", {{180, FALHA}, {120, FALHA}, {60, FALHA}, {-36030, OK}}, false, 25,
         "conexoes_falhando",
         "1 de 4 nas últimas 20 h (a janela de 2h e 30m), 1 de 4 nas últimas 5 h (firewall ou proxy no caminho?); 1 "
         "linha datada até 10 h 00 min à frente do relógio deste PDV conta como a mais nova"},
        {"passa so pelas adiantadas", {{60, FALHA}, {-35000, OK}, {-36030, OK}}, false, 66, nullptr,
         "[WARNING] porcentagemSucesso() - Linha 140 # a taxa passou só por causa das 2 linhas do log do cliente "
         "datadas até 10 h 00 min à frente do relógio deste PDV: sem elas seria 0%\n"},
        {"passa so pelas adiantadas, envios", {{60, PARTIDO}, {-36030, INTEIRO}}, true, 50, nullptr,
         "[WARNING] porcentagemSucesso() - Linha 56 # a taxa passou só por causa da 1 linha do log do cliente datada "
         "até 10 h 00 min à frente do relógio deste PDV: sem elas seria 0%\n"},
    };
    int n = 0;
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        std::string arquivo = "idades" + std::to_string(n++) + ".log";
        prepararCliente("debug=1\nconnect=srv\noutput=" + arquivo + "\n", c.linhas, arquivo);
        // The output name changes with each case, so the connection settings read from the
        // previous text must not survive.
        esquecerConConfig();
        esquecerCorteLogCache();
        platRemoverArquivo("logs\\vexdiagnose.data");
        // The value 2 selects the window the messages call 2h and 30m, which spans 20 h of log and
        // not two hours.
        StructTaxaConexao taxa = {0, 2.0f, "srv", arquivo.c_str()};
        float horas = 2.0f;
        testing::internal::CaptureStdout();
        StructDeResultadoValidacao* r =
            c.troca ? porcentagemSucessoTroca(StructDeValidacao{TIPO_ESPECIFICO, &horas, porcentagemSucessoTroca})
                    : porcentagemSucessoConexao(StructDeValidacao{TIPO_ESPECIFICO, &taxa, porcentagemSucessoConexao});
        testing::internal::GetCapturedStdout();
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->valido, c.porcentagem);
        EXPECT_EQ(r->codigo, c.causa ? RESULT_INVALID : c.troca ? RESULT_VALID : RESULT_VALID_NOTE);
        if (c.causa) {
            // Building a std::string from a null pointer is undefined, so a missing cause is
            // reported here and the loop goes on to the remaining cases.
            if (!r->causa || !r->textoCausa) {
                ADD_FAILURE() << "no cause";
                continue;
            }
            EXPECT_STREQ(r->causa, c.causa);
            EXPECT_NE(std::string(r->textoCausa).find(c.trecho), std::string::npos) << r->textoCausa;
        } else {
            // A pass carries no cause, even when it is owed to lines dated ahead; that is told by
            // a warning in the data log.
            EXPECT_EQ(r->causa, nullptr);
            EXPECT_EQ(contarNoLogDados(c.trecho), 1);
        }
    }
    // The globals still describe the last case's log and server, which a later test in the same
    // process must not find.
    esquecerTextoDecodificado();
    esquecerConConfig();
    esquecerCorteLogCache();
}

TEST(Taxas, SemServidoresSoATroca) {
    prepararCliente("failover=1\noutput=saida.log\n", envios(4, 10));
    // Without a connect= line there is no server to judge, so the entry records nothing at all,
    // not even a failure.
    EXPECT_TRUE(executar(validarTls8h).empty());
    std::vector<const TestResultInfo*> r = executar(validarTroca8h);
    ASSERT_EQ(r.size(), 1u);
    // The message has the form "INVALID  " + text + " . ", and sends carry an empty text, hence
    // three spaces in a row.
    EXPECT_EQ(mensagemDe(r[0]), "INVALID   . ");
    EXPECT_EQ(r[0]->resultado, 40);
    EXPECT_EQ(r[0]->falhou, 1);
    EXPECT_TRUE(noPrincipal("Baixas taxas de troca com os servidores. Favor verificar liberações de firewall ou proxy."));
}

// When the configuration, the folder or the log is not available, an entry records a single result
// of 0 whose message names the obstacle.
TEST(Taxas, Falhas) {
    struct Caso {
        const char* nome;
        void (*preparar)();
        std::string conexao, troca;  // the messages of the two kinds of result
    } casos[] = {
        {"sem configuracao", [] { criarPastaCliente(); },
         "INVALID  CRYPTO . ", "INVALID  CRYPTO . "},
        {"sem pasta do cliente",
         [] {
             // Assigned without forgetting first, because the end of the previous pass has already
             // dropped the old text.
             textoDecodificado = mallocString("debug=1\nconnect=s\noutput=saida.log\n");
             unsetenv("PROGRAMFILES");
             unsetenv("PROGRAMFILES(X86)");
         },
         "Path not found TLS . ", "Path not found TLS . "},
        {"log que nao abre",
         [] {
             // The previous case removed both folder variables, so the folder has to be found
             // again here; otherwise the message would be the one about the path.
             criarPastaCliente();
             textoDecodificado = mallocString("debug=1\nconnect=s\noutput=nao-existe.log\n");
         },
         "INVALID  CANNOT PARSE LOG FILE . ", "INVALID  CANNOT PARSE LOG FILE . "},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        c.preparar();
        std::vector<const TestResultInfo*> r = executar(validarTls2h);
        ASSERT_EQ(r.size(), 1u);
        EXPECT_EQ(mensagemDe(r[0]), c.conexao);
        EXPECT_EQ(r[0]->resultado, 0);
        r = executar(validarTroca2h);
        ASSERT_EQ(r.size(), 1u);
        EXPECT_EQ(mensagemDe(r[0]), c.troca);
        EXPECT_EQ(r[0]->resultado, 0);
        // Done after both entries have run, since the two share the configuration this case
        // prepared.
        esquecerTextoDecodificado();
        esquecerConConfig();
    }
    // One line for the whole test: only the case without configuration reaches it, and only
    // through the connection entry.
    EXPECT_EQ(contarNoLogDados("[ERROR] criarEValidarTls() - Linha 215 # config null\n"), 1);
}

TEST(Taxas, SemMemoria) {
    prepararCliente("debug=1\nconnect=s\noutput=saida.log\n", conexoes("s", 1, 1));
    // Reads the connection settings before any allocation is made to fail; otherwise the entry's
    // first allocation could belong to that reading and not to the argument record.
    ASSERT_NE(getConnectConfig(), nullptr);
    struct Caso {
        void (*entrada)();
        // Receives the allocation's position, counted from 0, and its size; true makes that
        // allocation fail. Each of these rejects just one, so memory remains for recording the
        // result that reports the failure.
        bool (*falhar)(size_t, size_t);
    } casos[] = {
        // The argument record: the first allocation of the entry.
        {validarTls8h, [](size_t n, size_t) { return n == 0; }},
        {validarTroca8h, [](size_t n, size_t) { return n == 0; }},
    };
    for (const Caso& c : casos) {
        falharAlocacoes(c.falhar);
        std::vector<const TestResultInfo*> r = executar(c.entrada);
        restaurarChamadas();
        ASSERT_EQ(r.size(), 1u);
        EXPECT_EQ(mensagemDe(r[0]), "Memory allocation failed:  . ");
        EXPECT_EQ(r[0]->falhou, 1);
    }
    EXPECT_EQ(contarNoLogDados("[ERROR] logME() - Linha 284 # falha ao alocar memoria\n"), 2);

    // The path buffer: the second 1024-byte allocation (after the folder's own).
    static int buffers;
    // The size is tested first, so allocations of other sizes do not advance the counter. The
    // third and later ones of 1024 bytes succeed again.
    auto caminhoSemMemoria = [](size_t, size_t tamanho) { return tamanho == 1024 && ++buffers == 2; };
    void (*entradas[])() = {validarTls2h, validarTroca2h};
    for (auto entrada : entradas) {
        // Without this reset the counter would already be past 2 for the second entry, and nothing
        // would fail.
        buffers = 0;
        falharAlocacoes(caminhoSemMemoria);
        std::vector<const TestResultInfo*> r = executar(entrada);
        restaurarChamadas();
        ASSERT_EQ(r.size(), 1u);
        EXPECT_EQ(mensagemDe(r[0]), "Memory allocation failed:  . ");
    }
}
