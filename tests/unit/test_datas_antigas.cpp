// A date before 1970 is a real date in the past, converted by the system's zone rules
// like any other: an old line of the client's log ends a cut as every old line does.
#include "platform/plataforma.h"

#include <gtest/gtest.h>

#include <string>

#include "apoio.h"
#include "apoio_cliente.h"
#include "client/configuracao_cliente.h"
#include "client/corte_log.h"
#include "client/taxas.h"
#include "datas/comparacao_datas.h"
#include "datas/conversao_hora.h"
#include "log/memoria.h"
#include "resultados/resultados.h"

namespace {

void usarZona(const char* zona) {
    setenv("TZ", zona, 1);
    tzset();
    esquecerConversoesDeHora();
}

// Gives the process back the zone it had, for the tests run after these in the same
// binary.
struct ZonaDoProcesso {
    std::string valor;
    bool tinha;
    ZonaDoProcesso() : tinha(getenv("TZ") != nullptr) {
        if (tinha) valor = getenv("TZ");
    }
    ~ZonaDoProcesso() {
        if (tinha) setenv("TZ", valor.c_str(), 1);
        else unsetenv("TZ");
        tzset();
        esquecerConversoesDeHora();
    }
};

struct tm campos(int ano, int mes, int dia, int hora, int minuto, int segundo, int dst) {
    struct tm h = {};
    h.tm_year = ano - 1900;
    h.tm_mon = mes - 1;
    h.tm_mday = dia;
    h.tm_hour = hora;
    h.tm_min = minuto;
    h.tm_sec = segundo;
    h.tm_isdst = dst;
    return h;
}

// Zones and their standard offsets in seconds west of UTC over the dates below.
struct Zona {
    const char* tz;
    int64_t oeste;
} zonas[] = {{"UTC0", 0}, {"America/Sao_Paulo", 10800}, {"Australia/Sydney", -36000}};

}  // namespace

// Standard time: the UTC instant of the fields (worked out elsewhere) plus the offset.
TEST(DatasAntigas, ConvertemComoQualquerData) {
    ZonaDoProcesso zonaDoProcesso;
    struct {
        int ano, mes, dia, hora, minuto, segundo;
        int64_t utc;
    } casos[] = {{1969, 7, 20, 20, 17, 40, -14182940},
                 {1950, 2, 28, 23, 59, 59, -626054401},
                 {1930, 6, 1, 12, 0, 0, -1249214400},
                 {2024, 5, 17, 8, 3, 11, 1715932991}};
    for (const Zona& z : zonas) {
        usarZona(z.tz);
        for (auto& c : casos) {
            SCOPED_TRACE(std::string(z.tz) + " " + std::to_string(c.ano));
            struct tm h = campos(c.ano, c.mes, c.dia, c.hora, c.minuto, c.segundo, 0);
            EXPECT_EQ((int64_t)platMktime(&h), c.utc + z.oeste);
            h = campos(c.ano, c.mes, c.dia, c.hora, c.minuto, c.segundo, 0);
            EXPECT_EQ((int64_t)converterHoraLocal(&h), c.utc + z.oeste);
        }
    }
    // Years before the zone files' history, in UTC.
    usarZona("UTC0");
    struct tm antigo = campos(1900, 1, 1, 0, 0, 0, 0);
    EXPECT_EQ((int64_t)platMktime(&antigo), -2208988800ll);
    antigo = campos(1000, 6, 15, 12, 0, 0, 0);
    EXPECT_EQ((int64_t)platMktime(&antigo), -30595924800ll);
}

// The three comparisons take such a line as old, never as a text that does not convert.
TEST(DatasAntigas, ComparacoesDizemAntiga) {
    ZonaDoProcesso zonaDoProcesso;
    for (const Zona& z : zonas) {
        usarZona(z.tz);
        SCOPED_TRACE(z.tz);
        EXPECT_EQ(compararDataFormatoLog("\n1969.07.20 20:17:40", 288000.0f), DATA_ANTIGA);
        EXPECT_EQ(compararDataFormatoLog("\n1969.12.31 23:59:58", 288000.0f), DATA_ANTIGA);
        EXPECT_EQ(compararDataFormatoDump("\n20/07/1969 20:17:40", 288000.0f), DATA_ANTIGA);
        EXPECT_EQ(compararDataFormatoApi("1950-02-28 23:59:59", 14400), DATA_ANTIGA);
        LoteDeDatas lote;
        iniciarLoteDeDatas(&lote, 0);
        time_t t;
        ASSERT_EQ(instanteDoLote(&lote, "\n1969.07.20 20:17:40", &t), 0);
        EXPECT_EQ(posicaoNoLote(&lote, t, 18000.0f), DATA_ANTIGA);
    }
}

// Two successes, a line dated 1969, one failure after it: the cut ends at the old
// line, so 0 of 1 (read as a line that does not convert, it would be 2 of 3, 66 %).
TEST(DatasAntigas, LinhaDe1969EncerraOCorteDaTaxa) {
    for (const char* antiga : {"1969.07.20 20:17:40 heartbeat", "1969.12.31 23:00:00 s_connect: connected srv1:443"}) {
        SCOPED_TRACE(antiga);
        std::string pasta = criarPastaCliente();
        std::string texto = textoLogCliente({{900, "s_connect: connected srv1:443 (TLS 1.3)"},
                                             {800, "s_connect: connected srv1:443 (TLS 1.3)"}});
        texto += std::string(antiga) + "\n" + dataLog(100) + " s_connect: srv1:443 falhou: tempo esgotado\n";
        escreverArquivo(pasta + "/saida.log", texto);
        esquecerTextoDecodificado();
        textoDecodificado = mallocString("");
        StructTaxaConexao taxa = {0, 8.0f, "srv1:443", "saida.log"};
        testing::internal::CaptureStdout();
        StructDeResultadoValidacao* r =
            porcentagemSucessoConexao(StructDeValidacao{TIPO_ESPECIFICO, &taxa, porcentagemSucessoConexao});
        std::string saida = testing::internal::GetCapturedStdout();
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->valido, 0);
        EXPECT_EQ(r->codigo, RESULT_INVALID);
        EXPECT_NE(saida.find(" # porcentagem 0%\n"), std::string::npos);
        EXPECT_EQ(contarNoLogDados("Erro ao converter data fornecida"), 0);
        esquecerCorteLogCache();
    }
}
