// One run at a time: the lock file's holder, refused to a second open and let go by the
// system when its process dies; the zip library's temporary names a run removes; and the
// run's date the bundle report puts first.
#include "platform/plataforma.h"
#include "platform/plat_trava_arquivo.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zip.h>

#include <cjson/cJSON.h>

#include <string>

#include "apoio.h"
#include "bundle/pacote.h"
#include "suporte/relatorio_pacote.h"
#include "suporte/texto_pacote.h"

// Pins what callers of the lock, the leftover-name check and the bundle report rely on, using real
// files, a real child process and a real zip. All names are relative, so everything lands in the
// current folder, and symlink fails if "ligada" is already there. The report test drives a whole
// path: a log text becomes a zip, the zip a JSON report, and the JSON a text file read back by
// lines.
TEST(TravaDeArquivo, UmDonoPorVezMesmoNoMesmoProcesso) {
    PlatTravaDeArquivo* primeira = nullptr;
    PlatTravaDeArquivo* segunda = nullptr;
    int erro = -1;
    ASSERT_EQ(platTentarTravarArquivo("trava", &primeira, &erro), PLAT_TRAVA_OBTIDA);
    EXPECT_EQ(erro, 0);
    EXPECT_EQ(platTentarTravarArquivo("trava", &segunda, &erro), PLAT_TRAVA_OCUPADA);
    EXPECT_EQ(segunda, nullptr);
    platLiberarTravaDeArquivo(primeira);
    ASSERT_EQ(platTentarTravarArquivo("trava", &segunda, &erro), PLAT_TRAVA_OBTIDA);
    platLiberarTravaDeArquivo(segunda);
    // A link planted under the name is refused, not followed.
    ASSERT_EQ(symlink("alvo", "ligada"), 0);
    EXPECT_EQ(platTentarTravarArquivo("ligada", &segunda, &erro), PLAT_TRAVA_FALHOU);
    EXPECT_EQ(erro, ELOOP);
    EXPECT_FALSE(platExiste("alvo"));
}

TEST(TravaDeArquivo, LiberadaQuandoODonoEMorto) {
    // The pipe carries one byte, the child's result, so the parent tries the lock only after the
    // child's own attempt is over.
    int canal[2];
    ASSERT_EQ(pipe(canal), 0);
    pid_t filho = fork();
    ASSERT_GE(filho, 0);
    if (filho == 0) {
        PlatTravaDeArquivo* t = nullptr;
        int erro = 0;
        char r = platTentarTravarArquivo("logs_trava", &t, &erro) == PLAT_TRAVA_OBTIDA ? '1' : '0';
        // _exit ends the forked copy at once, without running the exit handlers it inherited from
        // the test program.
        if (write(canal[1], &r, 1) != 1) _exit(1);
        for (;;) pause();  // held until killed, never let go by the program
    }
    // With the parent's write end closed, a child that dies before writing makes the read return 0
    // instead of blocking forever.
    close(canal[1]);
    char r = 0;
    ASSERT_EQ(read(canal[0], &r, 1), 1);
    close(canal[0]);
    ASSERT_EQ(r, '1');
    PlatTravaDeArquivo* t = nullptr;
    int erro = 0;
    EXPECT_EQ(platTentarTravarArquivo("logs_trava", &t, &erro), PLAT_TRAVA_OCUPADA);
    // SIGKILL cannot be caught, so no code of the child's runs to release the lock. Waiting for
    // its end before the next attempt keeps that attempt from racing with the system's cleanup.
    kill(filho, SIGKILL);
    int estado = 0;
    ASSERT_EQ(waitpid(filho, &estado, 0), filho);
    ASSERT_EQ(platTentarTravarArquivo("logs_trava", &t, &erro), PLAT_TRAVA_OBTIDA);
    platLiberarTravaDeArquivo(t);
}

TEST(SobrasDoPacote, SoOsTemporariosDaBibliotecaParaEsteZip) {
    struct Caso {
        const char* nome;
        int temporario;
    } casos[] = {
        {"vxe-42.zip.Ab3xYz", 1},   // mkstemp's six
        {"vxe-42.zip.000000", 1},
        {"vxe-42.zip.0a1b2c3d", 1},  // the Windows build's eight hex digits
        {"vxe-42.zip.Ab3xY", 0},    {"vxe-42.zip.Ab3xYz9", 0}, {"vxe-42.zip.0a1b2c3G", 0},
        {"vxe-42.zip.Ab-xYz", 0},   {"vxe-42.zip.Ab.xYz", 0},  {"vxe-42.zip.", 0},
        {"vxe-42.zip", 0},          {"vxe-42.zipAb3xYz", 0},   {"vxe-421.zip.Ab3xYz", 0},
        {"vxe-4.zip.Ab3xYz", 0},    {"xvxe-42.zip.Ab3xYz", 0},
    };
    // The suffix must be six letters or digits, or eight hex digits: "Ab3xYz9" has seven, and
    // "0a1b2c3G" has eight but G is no hex digit. The part before it must be this zip's whole
    // name, so "vxe-421.zip" and "xvxe-42.zip" do not match.
    for (const Caso& c : casos) EXPECT_EQ(ehTemporarioDoZip(c.nome, "vxe-42.zip"), c.temporario) << c.nome;
    EXPECT_EQ(ehTemporarioDoZip("vxe.zip.Ab3xYz", "vxe.zip"), 1);
    EXPECT_EQ(ehTemporarioDoZip("vxe-42.zip.Ab3xYz", "vxe.zip"), 0);
}

// A bundle of one main log, its entry dated at 2024-12-20 12:00 local time.
static void pacoteComLogPrincipal(const char* nome, const std::string& log) {
    int erro = 0;
    zip_t* z = zip_open(nome, ZIP_CREATE | ZIP_TRUNCATE, &erro);
    ASSERT_NE(z, nullptr);
    // The last argument of zip_source_buffer hands the buffer to the library, which frees it with
    // free: hence malloc. The bytes are read only in zip_close, so they must outlive this block of
    // calls.
    char* copia = (char*)malloc(log.size() + 1);
    memcpy(copia, log.data(), log.size());
    zip_source_t* fonte = zip_source_buffer(z, copia, log.size(), 1);
    zip_int64_t i = zip_file_add(z, "vexdiagnose.log", fonte, 0);
    ASSERT_GE(i, 0);
    struct tm quando = {};
    // tm counts years from 1900 and months from 0, so 124 and 11 mean December 2024; the -1 below
    // lets mktime work out summer time.
    quando.tm_year = 124;
    quando.tm_mon = 11;
    quando.tm_mday = 20;
    quando.tm_hour = 12;
    quando.tm_isdst = -1;
    // The log's lines carry no year, so the 2024 expected in the ISO dates can come only from this
    // entry time.
    zip_file_set_mtime(z, (zip_uint64_t)i, mktime(&quando), 0);
    ASSERT_EQ(zip_close(z), 0);
}

TEST(SuportePacote, DataDaExecucaoPrimeiro) {
    const std::string inicio = "Dec 19 05:00:00 # ------------------INICIO------------------\n";
    // Joined after two starts, Dec 18 23:00 and Dec 19 05:00, this round at 07:30 is the date
    // expected; with a single start and no round, the start's 05:00 is.
    const std::string rodada = "Dec 19 07:30:00 # INICIANDO TESTE: chk_tls files\n"
                               "Dec 19 07:30:01 # --------------------FIM--------------------\n";
    struct Caso {
        const char* nome;
        std::string log;
        const char* hora;  // NULL: no date
        const char* iso;
        const char* linha;
    } casos[] = {
        // An interactive run's checks began long after the program: the round is the run.
        {"rodada", "Dec 18 23:00:00 # ------------------INICIO------------------\n" + inicio + rodada,
         "Dec 19 07:30:00", "2024-12-19T07:30:00", "Execução de 2024-12-19 07:30:00"},
        {"so o inicio", inicio, "Dec 19 05:00:00", "2024-12-19T05:00:00", "Execução de 2024-12-19 05:00:00"},
        {"nenhum registro", "linha sem data\n", nullptr, nullptr,
         "Execução de data desconhecida: nenhum log do pacote a diz"},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        // ZIP_TRUNCATE drops the previous case's entries, so each case sees its own log alone
        // under the same name.
        pacoteComLogPrincipal("vxe-42.zip", c.log);
        char motivo[512];
        int danificado = 0;
        cJSON* r = relatorioDoPacote("vxe-42.zip", motivo, sizeof motivo, &danificado);
        ASSERT_NE(r, nullptr) << motivo;
        // First in the JSON, before any other key.
        ASSERT_NE(r->child, nullptr);
        // cJSON keeps an object's members as a linked list in order, so child is the first key and
        // child->next the second.
        EXPECT_STREQ(r->child->string, "dataDaExecucao");
        ASSERT_NE(r->child->next, nullptr);
        EXPECT_STREQ(r->child->next->string, "dataDaExecucaoIso");
        if (c.hora) {
            ASSERT_TRUE(cJSON_IsString(r->child));
            EXPECT_STREQ(r->child->valuestring, c.hora);
            ASSERT_TRUE(cJSON_IsString(r->child->next));
            EXPECT_STREQ(r->child->next->valuestring, c.iso);
        } else {
            // With no date both keys are still present, holding null, so their place in the JSON
            // does not change.
            EXPECT_TRUE(cJSON_IsNull(r->child));
            EXPECT_TRUE(cJSON_IsNull(r->child->next));
        }
        // First in the text too.
        FILE* saida = fopen("relatorio.txt", "wb");
        ASSERT_NE(saida, nullptr);
        escreverRelatorioTexto(r, saida);
        fclose(saida);
        cJSON_Delete(r);
        std::vector<std::string> linhas = linhasDe("relatorio.txt");
        ASSERT_GE(linhas.size(), 2u);
        EXPECT_EQ(linhas[0], c.linha);
        // rfind with position 0 can match only at the start, which makes it a prefix test.
        EXPECT_EQ(linhas[1].rfind("Pacote de suporte vxe-42.zip (", 0), 0u) << linhas[1];
    }
}
