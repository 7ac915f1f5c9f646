#include "platform/plataforma.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "apoio.h"
#include "apoio_cliente.h"
#include "datas/comparacao_datas.h"
#include "datas/conversao_hora.h"

// Runs the comparison until the clock did not tick between dating the text and
// reading it back, so that a bound of 120 seconds means exactly 120.
static int semTicar(const std::function<int(int64_t agora)>& comparar) {
    for (int tentativa = 0; tentativa < 50; tentativa++) {
        int64_t antes = (int64_t)time(nullptr);
        int r = comparar(antes);
        if ((int64_t)time(nullptr) == antes) return r;
    }
    ADD_FAILURE() << "the clock kept ticking";
    return 99;
}

static std::string dataApi(int64_t segundosAtras, int64_t agora) {
    // The web services' form, local time with daylight saving looked up.
    time_t instante = (time_t)(agora - segundosAtras);
    struct tm campos;
    localtime_r(&instante, &campos);
    char texto[32];
    strftime(texto, sizeof texto, "%Y-%m-%d %H:%M:%S", &campos);
    return texto;
}

TEST(ComparacaoDatas, LimitesDasTresFormas) {
    struct Caso {
        int64_t segundosAtras;
        int janela;
        int esperado;
    } casos[] = {
        {0, 120, 0},     {120, 120, 0},  {121, 120, 1},   {-120, 120, 0}, {-121, 120, -1},
        {-100, 120, 0},  {-100, 99, -1}, {-100, 100, 0},  {86400, 120, 1}, {288000, 288000, 0},
        {288001, 288000, 1},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(testing::Message() << c.segundosAtras << " s ago, window " << c.janela);
        EXPECT_EQ(semTicar([&](int64_t agora) {
                      return compararDataFormatoLog(("\n" + dataLog(c.segundosAtras, false, agora)).c_str(),
                                                    (float)c.janela);
                  }),
                  c.esperado);
        EXPECT_EQ(semTicar([&](int64_t agora) {
                      return compararDataFormatoDump(("\n" + dataLog(c.segundosAtras, true, agora)).c_str(),
                                                     (float)c.janela);
                  }),
                  c.esperado);
        EXPECT_EQ(semTicar([&](int64_t agora) {
                      return compararDataFormatoApi(dataApi(c.segundosAtras, agora).c_str(), c.janela);
                  }),
                  c.esperado);
    }
    EXPECT_EQ(linhasLogDados().size(), 0u);
}

TEST(ComparacaoDatas, TextoQueNaoConverte) {
    const char* lixo[] = {
        "",
        "\n",
        "abc",
        "\n2024.05.17 08:03",        // five numbers
        "\n2024-05-17 08:03:11",     // another form's separators
        "\n17/05/2024 08:03:11",
        "\n99999999999.01.01 00:00:00",  // a year beyond the range of int
        "\n2024.05.17 08:03:x1",
    };
    for (const char* texto : lixo) {
        SCOPED_TRACE(texto);
        testing::internal::CaptureStdout();
        EXPECT_EQ(compararDataFormatoLog(texto, 120.0f), -2);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    }
    EXPECT_EQ(contarNoLogDados("[ERROR] compararDataFormatoLog() - Linha 280 # Erro ao converter data fornecida\n"),
              (int)(sizeof lixo / sizeof *lixo));

    const char* lixoDump[] = {"", "\n2024.05.17 08:03:11", "17/05/2024", "\n17-05-2024 08:03:11"};
    for (const char* texto : lixoDump) {
        SCOPED_TRACE(texto);
        testing::internal::CaptureStdout();
        EXPECT_EQ(compararDataFormatoDump(texto, 120.0f), -2);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "Erro ao converter data fornecida\n");
    }
    const char* lixoApi[] = {"", "2024-05-17", "2024.05.17 08:03:11", "2024-05-17T08:03:11", "nada"};
    for (const char* texto : lixoApi) {
        SCOPED_TRACE(texto);
        testing::internal::CaptureStdout();
        EXPECT_EQ(compararDataFormatoApi(texto, 120), -2);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    }
    // Only the output-log comparison writes to the data log.
    EXPECT_EQ((int)linhasLogDados().size(), (int)(sizeof lixo / sizeof *lixo));
}

TEST(ComparacaoDatas, NumerosComoOLeitorPadraoOsLe) {
    // Any number of digits, white space before a number, a sign: still a date (an
    // old one), never "does not convert".
    EXPECT_EQ(compararDataFormatoLog("\n2001.1.2 3:4:5", 120.0f), 1);
    EXPECT_EQ(compararDataFormatoLog("  2001. 01. 02   03: +04:05", 120.0f), 1);
    EXPECT_EQ(compararDataFormatoDump("\n2/1/2001 3:4:5", 120.0f), 1);
    EXPECT_EQ(compararDataFormatoApi("\n2001-1-2 3:4:5", 120), 1);
    // A digit after the seconds makes them a bigger number, read whole: "SS" + "0"
    // is ten times SS seconds into the minute.
    EXPECT_EQ(semTicar([](int64_t agora) {
                  std::string t = "\n" + dataLog(1000, false, agora) + "0";
                  int segundos = std::stoi(t.substr(18, 2));
                  // t lies 1000 - 9 * SS seconds before now.
                  return compararDataFormatoLog(t.c_str(), (float)(1000 - 9 * segundos)) == 0 &&
                         compararDataFormatoLog(t.c_str(), (float)(1000 - 9 * segundos - 1)) == 1;
              }),
              1);
    // A month of 13 rolls into the next year, as the conversion does it.
    EXPECT_EQ(compararDataFormatoLog("\n9000.13.01 00:00:00", 120.0f), -1);
    EXPECT_EQ(linhasLogDados().size(), 0u);
}

// UTC seconds of a UTC date.
static int64_t utc(int ano, int mes, int dia, int hora, int minuto, int segundo) {
    struct tm campos = {};
    campos.tm_year = ano - 1900;
    campos.tm_mon = mes - 1;
    campos.tm_mday = dia;
    campos.tm_hour = hora;
    campos.tm_min = minuto;
    campos.tm_sec = segundo;
    return (int64_t)timegm(&campos);
}

TEST(ComparacaoDatas, ApiProcuraOHorarioDeVeraoDaData) {
    setenv("TZ", "America/Sao_Paulo", 1);
    tzset();
    esquecerConversoesDeHora();
    struct Caso {
        const char* texto;
        int64_t instante;  // what the text means there
    } casos[] = {
        // January 2018: summer time, three hours become two behind UTC.
        {"2018-01-15 12:00:00", utc(2018, 1, 15, 14, 0, 0)},
        // January 2023: no summer time any more.
        {"2023-01-15 12:00:00", utc(2023, 1, 15, 15, 0, 0)},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.texto);
        // Half an hour either side of the true distance: an hour's mistake in the
        // daylight-saving flag lands on the other side.
        int64_t distancia = (int64_t)time(nullptr) - c.instante;
        EXPECT_EQ(compararDataFormatoApi(c.texto, (int32_t)(distancia - 1800)), 1);
        EXPECT_EQ(compararDataFormatoApi(c.texto, (int32_t)(distancia + 1800)), 0);
    }
    // The log forms take the same text as standard time, three hours behind UTC.
    int64_t distancia = (int64_t)time(nullptr) - utc(2018, 1, 15, 15, 0, 0);
    EXPECT_EQ(compararDataFormatoLog("\n2018.01.15 12:00:00", (float)(distancia - 1800)), 1);
    EXPECT_EQ(compararDataFormatoLog("\n2018.01.15 12:00:00", (float)(distancia + 1800)), 0);
    EXPECT_EQ(compararDataFormatoDump("\n15/01/2018 12:00:00", (float)(distancia + 1800)), 0);
}

// Every hour of a year that changes to and from summer time (or moves its clock by
// half an hour in the middle of an hour), at the edges and the
// middle of the hour, with each daylight-saving flag: the remembered hours must
// answer exactly what the system's conversion answers. (Without TZ the system reads
// the zone file on every call, which is why the samples are few.)
static void compararComOSistema(const char* zona, int ano, bool poucasAmostras = false, int ultimoDst = 1) {
    if (zona) setenv("TZ", zona, 1);
    else unsetenv("TZ");
    tzset();
    esquecerConversoesDeHora();
    struct Amostra {
        int minuto, segundo;
    } amostras[] = {{0, 0}, {29, 31}, {59, 59}, {75, 10}};
    int diferencas = 0, comparacoes = 0;
    for (int passada = 0; passada < 2; passada++) {
        // Forward, then backward as the cut walks a log (the second pass is answered
        // from the remembered hours).
        for (int k = 0; k < 366 * 24; k++) {
            int h = passada == 0 ? k : 366 * 24 - 1 - k;
            for (int dst = -1; dst <= ultimoDst; dst++)
                for (const Amostra& a : amostras) {
                    if (dst == -1 && a.minuto != 0) continue;  // always the system's own answer
                    if (poucasAmostras && (a.minuto == 29 || a.minuto == 75 || (dst == -1 && k % 24 != 0))) continue;
                    struct tm campos = {};
                    campos.tm_year = ano - 1900;
                    campos.tm_mon = 0;
                    campos.tm_mday = 1 + h / 24;  // day 366 rolls into 2019
                    campos.tm_hour = h % 24;
                    campos.tm_min = a.minuto;
                    campos.tm_sec = a.segundo;
                    campos.tm_isdst = dst;
                    struct tm copia = campos;
                    time_t lembrado = converterHoraLocal(&campos);
                    time_t sistema = platMktime(&copia);
                    comparacoes++;
                    if (lembrado != sistema && diferencas++ < 5)
                        ADD_FAILURE() << "day " << campos.tm_mday << " " << campos.tm_hour << ":" << a.minuto << ":"
                                      << a.segundo << " dst " << dst << ": " << lembrado << " != " << sistema;
                }
        }
    }
    EXPECT_EQ(diferencas, 0) << "of " << comparacoes;
}

TEST(ConversaoHora, IgualAoSistemaEmSaoPaulo) { compararComOSistema("America/Sao_Paulo", 2018); }
TEST(ConversaoHora, IgualAoSistemaSemTZ) { compararComOSistema(nullptr, 2018, true); }
// Summer time of half an hour.
TEST(ConversaoHora, IgualAoSistemaComMeiaHora) { compararComOSistema("Australia/Lord_Howe", 2018); }
// Standard time moved from -4:30 to -4 at 02:30 on 1 May 2016: an hour that is not
// 3600 seconds long, which the remembered hours must leave to the system.
// (No summer time there: the flag 1 is left out, the system takes long to refuse it.)
TEST(ConversaoHora, IgualAoSistemaComMudancaNoMeioDaHora) { compararComOSistema("America/Caracas", 2016, false, 0); }

// A batch that remembers the hour of the line before reads a following text only up
// to its terminator, however short it is and however much white space leads it, and
// answers as a batch without that memory (each text sits in a heap block of its own
// length, so the sanitizer run catches a read past it). Found by the fuzz target of
// the comparisons.
TEST(LoteDeDatas, TextoCurtoDepoisDeUmaHoraLembrada) {
    const char* chaves[2] = {"2024.02.28 10", "28/02/2024 10"};
    const char* cortes[] = {"\n%s", "\n%.12s", "\v\v\v\v\v\v\v\v\v\v%s:6", "\n%s:1", "\n%s:10:0",
                            "\v\v\v\v\v\v\v\v\v\v\v\v\v\v\v\v\v%s:10:0", "\n", ""};
    for (int forma = 0; forma < 2; forma++) {
        LoteDeDatas lote;
        iniciarLoteDeDatas(&lote, forma);
        time_t t;
        std::string inteira = "\n" + std::string(chaves[forma]) + ":10:00";
        ASSERT_EQ(instanteDoLote(&lote, inteira.c_str(), &t), 0);
        ASSERT_EQ(lote.temChave, 1);
        for (const char* corte : cortes) {
            char texto[64];
            snprintf(texto, sizeof texto, corte, chaves[forma]);
            SCOPED_TRACE(texto);
            size_t n = strlen(texto) + 1;
            char* bloco = new char[n];
            memcpy(bloco, texto, n);
            // The same answer as a batch with no hour remembered.
            LoteDeDatas novo;
            iniciarLoteDeDatas(&novo, forma);
            novo.agora = lote.agora;
            time_t esperado = 0;
            testing::internal::CaptureStdout();
            int r = instanteDoLote(&lote, bloco, &t);
            int r0 = instanteDoLote(&novo, bloco, &esperado);
            testing::internal::GetCapturedStdout();
            EXPECT_EQ(r, r0);
            if (r == 0 && r0 == 0) {
                EXPECT_EQ(t, esperado);
            }
            delete[] bloco;
        }
    }
}

// A line read in place after a remembered hour gives what the batch gives for its
// line feed and first 19 bytes, or leaves the line to it; noLugar: it takes the line.
TEST(LoteDeDatas, MesmaHoraNoLugarComoNaCopia) {
    struct Caso {
        const char* linha;  // after the date and hour
        int noLugar;
    } casos[] = {
        {":10:00 [4711] s_connect", 1}, {":59:59", 1},      {":00:00", 1}, {":10:005", 1}, {":60:00", 0},
        {":10:60", 0},                  {":1x:00", 0},      {":10x00", 0}, {"x10:00", 0},  {":10:0 ", 0},
        {":10:00\r", 1},
    };
    const char* chaves[2] = {"2024.02.28 10", "28/02/2024 10"};
    const char* outras[2] = {"2024.02.28 11", "28/02/2024 11"};
    for (int forma = 0; forma < 2; forma++) {
        for (const Caso& c : casos) {
            for (int variante = 0; variante < 3; variante++) {
                // The hour remembered, another hour, or white space in front.
                std::string linha = (variante == 1 ? outras[forma] : chaves[forma]) + std::string(c.linha);
                if (variante == 2) linha = " " + linha;
                while (linha.size() < 19) linha += ' ';
                SCOPED_TRACE(linha);
                LoteDeDatas lote;
                iniciarLoteDeDatas(&lote, forma);
                time_t t;
                ASSERT_EQ(instanteDoLote(&lote, ("\n" + std::string(chaves[forma]) + ":10:00").c_str(), &t), 0);
                LoteDeDatas copia = lote;
                time_t noLugar = 0, esperado = 0;
                int r = instanteNaMesmaHora(&lote, linha.c_str(), &noLugar);
                testing::internal::CaptureStdout();
                int r0 = instanteDoLote(&copia, ("\n" + linha.substr(0, 19)).c_str(), &esperado);
                testing::internal::GetCapturedStdout();
                EXPECT_EQ(r, variante == 0 ? c.noLugar : 0);
                if (r) {
                    EXPECT_EQ(r0, 0);
                    EXPECT_EQ(noLugar, esperado);
                }
            }
        }
    }
}
