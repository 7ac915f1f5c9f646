// The registry stand-in read through the platform layer, against real export files.
#include "platform/plataforma.h"
#include "platform/plat_registro.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "apoio.h"
#include "apoio_registro.h"

// Writes registry export files of several formats and reads them back through the platform's
// registry calls, checking return codes, value types, raw bytes and the messages about damaged
// input. Most tests go through ler, which opens a key, queries one value and closes the key again.
// Messages reach this shared list through guardarRelato, which a test installs with
// platRegDefinirRelator before its first read and removes at its end. Because the list outlives a
// test, each user empties it before counting.
static std::vector<std::string> relatos;
// Stores a copy of the text, so the list does not depend on how long the caller keeps the message.
static void guardarRelato(const char* mensagem) { relatos.push_back(mensagem); }

// The platform calls take names as UTF-16 ending in zero. Where the result is passed on as
// comZero(x).data(), the temporary vector lives until that call returns, which is long enough; the
// pointer must not be kept.
static std::vector<uint16_t> comZero(const std::string& utf8) {
    std::vector<uint16_t> u = unidades(utf8);
    u.push_back(0);
    return u;
}

// Opening and querying have separate codes, so a test can tell a missing key from a missing value.
struct Lido {
    long codigoAbertura;
    long codigo;
    uint32_t tipo;
    std::string dados;
};

// Opens the key and, when a name is given, queries it with a buffer of 'capacidade' bytes.
static Lido ler(const char* chave, const char* nome, uint32_t capacidade = 65536) {
    // The start values are not valid results: a code still at -1 means that step was never reached
    // and cannot pass for success, which is what an initial 0 would look like.
    Lido r{-1, -1, 0xFFFFFFFF, ""};
    PlatChaveRegistro h = nullptr;
    r.codigoAbertura = platRegAbrirChave(comZero(chave).data(), &h);
    if (r.codigoAbertura != PLAT_REG_SUCESSO) {
        // A failed open must leave the handle null, so there is nothing to close on this path.
        EXPECT_EQ(h, nullptr);
        return r;
    }
    if (!nome) {
        platRegFecharChave(h);
        return r;
    }
    std::vector<uint8_t> buffer(capacidade);
    // Passed in as the room offered and returned as the size of the data.
    uint32_t tamanho = capacidade;
    r.codigo = platRegConsultarValor(h, comZero(nome).data(), &r.tipo, buffer.data(), &tamanho);
    // Copied only on success: when the data does not fit, tamanho comes back larger than the
    // buffer, and assign would read past its end.
    if (r.codigo == PLAT_REG_SUCESSO) r.dados.assign((const char*)buffer.data(), tamanho);
    platRegFecharChave(h);
    return r;
}

// codigo: of the query, or of the open when nome is NULL.
struct Consulta {
    // The path starts below HKEY_LOCAL_MACHINE and does not name the root, unlike the bracketed
    // lines of the files.
    const char* chave;
    const char* nome;
    long codigo;
    // The registry's own type number, such as 1 for a string, 3 for binary or 4 for a DWORD. In
    // rows that expect a failure, it and dados are fillers that are not compared.
    uint32_t tipo;
    // Raw bytes as stored, so strings are UTF-16LE and include their terminator.
    std::string dados;
};

struct CasoArquivo {
    const char* descricao;
    std::string conteudo;
    std::vector<Consulta> consultas;
    std::vector<int> linhasRelatadas;
};

// The key as the files write it, with brackets and the root's full name; the queries use CHAVE_64
// and CHAVE_32 instead.
static const std::string K64_4 = "[HKEY_LOCAL_MACHINE\\SOFTWARE\\WOW6432Node\\Norvane\\DEZAVEVUZ]";
static const std::string K32_4 = "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Norvane\\DEZAVEVUZ]";

static std::string repetir(const std::string& pedaco, int vezes) {
    std::string s;
    for (int i = 0; i < vezes; i++) s += pedaco;
    return s;
}

// Each case is written to disk, queried row by row and then checked for its reports. Together the
// cases cover the encodings, line ends, value types, continuation lines, deletions and damaged
// lines, so a new input form needs just one more entry here.
TEST(ArquivoDeRegistro, TabelaDeArquivos) {
    const long OK = PLAT_REG_SUCESSO, FALTA = PLAT_REG_NAO_ENCONTRADO;
    CasoArquivo casos[] = {
        {"REGEDIT4 in Windows-1252",
         reg4({"", K64_4, "\"stt\"=\"Ativo\"", "\"local\"=\"S\xE3o Paulo \x80 \x93x\x94\"",
               "\"configura\xE7\xE3o\"=\"sim\"", "\"port\"=dword:000001BB",
               "\"caminho\"=hex(2):25,50,52,4f,47,52,41,4d,46,49,4c,45,53,25,5c,e7,00",
               "\"lista\"=hex(7):61,00,e9,00,00", "\"bin\"=hex:e7,80"}),
         {{CHAVE_64, "stt", OK, 1, textoReg("Ativo")},
          {CHAVE_64, "local", OK, 1, textoReg("São Paulo € “x”")},
          {CHAVE_64, "configuração", OK, 1, textoReg("sim")},
          {CHAVE_64, "CONFIGURAÇÃO", OK, 1, textoReg("sim")},
          {CHAVE_64, "port", OK, 4, dwordReg(443)},
          // 8-bit string kinds become UTF-16, as Windows stores them; binary stays as it is.
          {CHAVE_64, "caminho", OK, 2, textoReg("%PROGRAMFILES%\\ç")},
          {CHAVE_64, "lista", OK, 7, utf16le("a") + std::string(2, '\0') + utf16le("é") + std::string(4, '\0')},
          {CHAVE_64, "bin", OK, 3, "\xE7\x80"}},
         {}},
        {"version 5.00 in UTF-16LE with its byte-order mark",
         reg5Utf16({"", K64_4, "@=\"padrão\"", "\"id\"=\"123456\"",
                    "\"caminho\"=\"C:\\\\Arquivos de Programas\\\\\\\"Norvane\\\"\"", "\"vazio\"=\"\"",
                    "\"ação\"=\"日本€\"", "\"debug\"=dword:00000000", "\"key\"=hex:01,02,03,04",
                    "\"exp\"=hex(2):25,00,41,00,25,00,00,00", "\"multi\"=hex(7):61,00,00,00,62,00,00,00,00,00",
                    "\"qword\"=hex(b):01,00,00,00,00,00,00,80", "\"nada\"=hex(0):", "\"longo\"=hex:00,01,02,\\",
                    "  03,04,\\", "  05", "\"emoji\"=\"😀\"", "\"curto\"=dword:7"}),
         {{CHAVE_64, "", OK, 1, textoReg("padrão")},
          {CHAVE_64, "id", OK, 1, textoReg("123456")},
          {CHAVE_64, "caminho", OK, 1, textoReg("C:\\Arquivos de Programas\\\"Norvane\"")},
          {CHAVE_64, "vazio", OK, 1, std::string(2, '\0')},
          {CHAVE_64, "AÇÃO", OK, 1, textoReg("日本€")},
          {CHAVE_64, "debug", OK, 4, dwordReg(0)},
          {CHAVE_64, "key", OK, 3, "\x01\x02\x03\x04"},
          {CHAVE_64, "exp", OK, 2, textoReg("%A%")},
          {CHAVE_64, "multi", OK, 7, std::string("a\0\0\0b\0\0\0\0\0", 10)},
          {CHAVE_64, "qword", OK, 11, std::string("\x01\0\0\0\0\0\0\x80", 8)},
          {CHAVE_64, "nada", OK, 0, ""},
          {CHAVE_64, "longo", OK, 3, std::string("\0\x01\x02\x03\x04\x05", 6)},
          {CHAVE_64, "emoji", OK, 1, textoReg("😀")},
          {CHAVE_64, "curto", OK, 4, dwordReg(7)}},
         {}},
        {"UTF-8 without a byte-order mark, LF line ends, the plain path only",
         reg5Utf8({K32_4, "\"versão\"=\"3.4.1\""}, false, "\n"),
         {{CHAVE_64, nullptr, FALTA, 0, ""},
          {CHAVE_32, "versão", OK, 1, textoReg("3.4.1")},
          {"software\\norvane\\dezavevuz", "VERSÃO", OK, 1, textoReg("3.4.1")},
          {"SOFTWARE\\Norvane\\DEZAVEVUZ\\", "versão", OK, 1, textoReg("3.4.1")},
          // An import makes the keys on the way, without values of their own.
          {"SOFTWARE\\Norvane", nullptr, OK, 0, ""},
          {"SOFTWARE\\Norvane", "versão", FALTA, 0, ""},
          {"SOFTWARE\\Norvane\\DEZAVEVUZ\\sub", nullptr, FALTA, 0, ""}},
         {}},
        {"UTF-8 with its byte-order mark, CR line ends, comments, blanks and spaces",
         reg5Utf8({"; exportado à mão", "", "  " + K32_4 + "\t", "  \"a\" = \"1\"  ", "; \"b\"=\"2\"",
                   "\t\"c\"=hex:41 , 00 ,\\", "\t  42,00,00,00", ""},
                  true, "\r"),
         {{CHAVE_32, "a", OK, 1, textoReg("1")},
          {CHAVE_32, "b", FALTA, 0, ""},
          {CHAVE_32, "c", OK, 3, textoReg("AB")}},
         {}},
        {"keys of the other roots do not count",
         reg5Utf16({"[HKEY_CURRENT_USER\\SOFTWARE\\Norvane\\DEZAVEVUZ]", "\"stt\"=\"Ativo\"",
                    "[HKEY_USERS\\.DEFAULT\\SOFTWARE\\Norvane\\DEZAVEVUZ]", "\"code\"=\"x\"", K32_4,
                    "\"id\"=\"1\""}),
         {{CHAVE_32, "stt", FALTA, 0, ""}, {CHAVE_32, "code", FALTA, 0, ""}, {CHAVE_32, "id", OK, 1, textoReg("1")}},
         {}},
        {"deletions and later lines win, in file order",
         reg5Utf16({K32_4, "\"id\"=\"1\"", "\"stt\"=\"Ativo\"", "[hkey_local_machine\\software\\norvane\\dezavevuz]",
                    "\"stt\"=-", "\"ID\"=\"9\"", K64_4, "\"id\"=\"2\"",
                    "[-HKEY_LOCAL_MACHINE\\SOFTWARE\\WOW6432Node\\Norvane]", "\"perdido\"=\"x\"",
                    "[HKEY_LOCAL_MACHINE\\SOFTWARE\\WOW6432Node\\Norvane\\Outro]", "\"x\"=\"y\""}),
         {{CHAVE_32, "id", OK, 1, textoReg("9")},
          {CHAVE_32, "stt", FALTA, 0, ""},
          {CHAVE_64, nullptr, FALTA, 0, ""},
          {"SOFTWARE\\WOW6432Node\\Norvane\\Outro", "x", OK, 1, textoReg("y")},
          {"SOFTWARE\\WOW6432Node\\Norvane\\Outro", "perdido", FALTA, 0, ""}},
         {}},
        {"damaged lines are skipped, each reported, the rest is read",
         reg5Utf16({
             "\"antes\"=\"x\"",                      // 2: before any key
             K32_4,                                  // 3
             "\"a\"=\"1\"",                          // 4
             "\"b\"=\"sem fim",                      // 5: no closing quote
             "\"c\"=dword:123456789",                // 6: nine digits
             "\"d\"=hex:01,zz,03",                   // 7
             "\"e\"=hex:01,02,\\",                   // 8
             "  03,xx,\\",                           // 9: damaged continuation, e dropped whole
             "  05",                                 // 10: still e's, skipped with it
             "\"f\"=hex:0a,\\",                      // 11: promises a line that never comes
             "\"g\"=\"2\"",                          // 12
             "isto não é uma linha",                 // 13
             "\"h\"=texto",                          // 14
             "\"i\"",                                // 15
             "\"j\"=\"a\\nb\"",                      // 16: unknown escape
             "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Norvane\\DEZAVEVUZ",  // 17: no closing bracket
             "\"k\"=\"perdido\"",                    // 18: belongs to no key
             K32_4,                                  // 19
             "\"l\"=hex(zz):01",                     // 20
             "\"m\"=\"3\"",                          // 21
             "[HKLM\\SOFTWARE\\Norvane\\DEZAVEVUZ]", // 22: unknown root
             "\"n\"=\"4\"",                          // 23: belongs to no key
             K32_4,                                  // 24
             "\"o\"=\"5\" ; nota",                   // 25: text after the quotes
             "\"p\"=hex:01,,02",                     // 26
             "\"q\"=hex:01,\\",                      // 27: the file ends before its next line
         }),
         {{CHAVE_32, "a", OK, 1, textoReg("1")},   {CHAVE_32, "g", OK, 1, textoReg("2")},
          {CHAVE_32, "m", OK, 1, textoReg("3")},   {CHAVE_32, "antes", FALTA, 0, ""},
          {CHAVE_32, "b", FALTA, 0, ""},           {CHAVE_32, "c", FALTA, 0, ""},
          {CHAVE_32, "d", FALTA, 0, ""},           {CHAVE_32, "e", FALTA, 0, ""},
          {CHAVE_32, "f", FALTA, 0, ""},           {CHAVE_32, "h", FALTA, 0, ""},
          {CHAVE_32, "i", FALTA, 0, ""},           {CHAVE_32, "j", FALTA, 0, ""},
          {CHAVE_32, "k", FALTA, 0, ""},           {CHAVE_32, "l", FALTA, 0, ""},
          {CHAVE_32, "n", FALTA, 0, ""},           {CHAVE_32, "o", FALTA, 0, ""},
          {CHAVE_32, "p", FALTA, 0, ""},           {CHAVE_32, "q", FALTA, 0, ""}},
         {2, 5, 6, 7, 9, 11, 13, 14, 15, 16, 17, 20, 22, 25, 26, 27}},
        {"REGEDIT4 with a damaged continuation that goes on",
         reg4({K32_4, "\"a\"=hex:41,\\", "  zz,\\", "  42,\\", "  43", "\"b\"=\"ok\""}),
         {{CHAVE_32, "a", FALTA, 0, ""}, {CHAVE_32, "b", OK, 1, textoReg("ok")}},
         {4}},
    };
    // Installed before the first open, since the file is read, and its damaged lines reported,
    // when a key is opened.
    platRegDefinirRelator(guardarRelato);
    int numero = 0;
    for (const CasoArquivo& c : casos) {
        SCOPED_TRACE(c.descricao);
        // Emptied for each case, so the count below belongs to this file alone.
        relatos.clear();
        // A new file name per case: each is a new file to the stand-in.
        std::string caminho = usarRegistro("caso" + std::to_string(numero++) + ".reg", c.conteudo);
        for (const Consulta& q : c.consultas) {
            SCOPED_TRACE(std::string(q.chave) + " / " + (q.nome ? q.nome : "(key)"));
            Lido r = ler(q.chave, q.nome);
            // A row without a value name tests only the open; its codigo is therefore compared
            // with the code of the open.
            if (!q.nome) {
                EXPECT_EQ(r.codigoAbertura, q.codigo);
                continue;
            }
            // Stops the test here, because without an open key the query never ran and its result
            // would say nothing.
            ASSERT_EQ(r.codigoAbertura, PLAT_REG_SUCESSO);
            EXPECT_EQ(r.codigo, q.codigo);
            if (q.codigo != PLAT_REG_SUCESSO) continue;
            EXPECT_EQ(r.tipo, q.tipo);
            EXPECT_EQ(r.dados, q.dados);
        }
        // Every damaged line once, however often the file was opened.
        ASSERT_EQ(relatos.size(), c.linhasRelatadas.size());
        for (size_t i = 0; i < relatos.size(); i++) {
            std::string esperado =
                "arquivo de registro " + caminho + ", linha " + std::to_string(c.linhasRelatadas[i]) + " ignorada: ";
            // Searching backwards from position 0 can match only at the very start, so this
            // compares the prefix and leaves the reason after it open; the next test checks some
            // of the reasons.
            EXPECT_EQ(relatos[i].rfind(esperado, 0), 0u) << relatos[i];
        }
    }
    // Removed so that later tests do not add to this list without asking for it.
    platRegDefinirRelator(nullptr);
}

TEST(ArquivoDeRegistro, MensagensDizemOQueFalhou) {
    relatos.clear();
    platRegDefinirRelator(guardarRelato);
    usarRegistro("m.reg", reg5Utf16({"\"x\"=\"1\"", K32_4, "\"e\"=hex:01,\\", "  zz", "\"v\"=dword:1234567890"}));
    // One open is enough to get all three messages, including the one for v, which is never
    // queried: the whole file is read at once.
    ler(CHAVE_32, "e");
    platRegDefinirRelator(nullptr);
    // An ASSERT, because the checks below index the list.
    ASSERT_EQ(relatos.size(), 3u);
    EXPECT_NE(relatos[0].find("linha 2 ignorada: valor \"x\": antes de qualquer chave"), std::string::npos) << relatos[0];
    // For a bad continuation the message names two lines: the one that cannot be read and the one
    // where the lost value began.
    EXPECT_NE(relatos[1].find("linha 5 ignorada: continuação ilegível; o valor \"e\" da linha 4 foi descartado"),
              std::string::npos)
        << relatos[1];
    EXPECT_NE(relatos[2].find("linha 6 ignorada: valor \"v\": dword ilegível"), std::string::npos) << relatos[2];
}

// Without a known header nothing in the file counts, even if the key and value lines after it are
// well formed.
TEST(ArquivoDeRegistro, ArquivoQueNaoEhExportacaoNaoDaChaves) {
    struct Caso {
        const char* descricao;
        std::string conteudo;
        int linha;
    } casos[] = {
        {"unknown header", "Windows Registry Editor Version 4.00\r\n" + K32_4 + "\r\n\"id\"=\"1\"\r\n", 1},
        {"header after blank lines", "\r\n\r\nREGEDIT5\r\n" + K32_4 + "\r\n\"id\"=\"1\"\r\n", 3},
        {"empty file", "", 1},
        {"UTF-16 without its byte-order mark", utf16le("Windows Registry Editor Version 5.00\r\n" + K32_4 +
                                                       "\r\n\"id\"=\"1\"\r\n"),
         1},
    };
    platRegDefinirRelator(guardarRelato);
    int numero = 0;
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.descricao);
        relatos.clear();
        // A fresh name for each case, so that each file is read and reported anew.
        std::string caminho = usarRegistro("n" + std::to_string(numero++) + ".reg", c.conteudo);
        EXPECT_EQ(ler(CHAVE_32, nullptr).codigoAbertura, PLAT_REG_NAO_ENCONTRADO);
        // The empty path asks for the root itself, and even that is not found when the file was
        // rejected.
        EXPECT_EQ(ler("", nullptr).codigoAbertura, PLAT_REG_NAO_ENCONTRADO);
        // Two opens were made, but the rejected file is reported once.
        ASSERT_EQ(relatos.size(), 1u);
        // The line named is where the header was expected: 3 after two blank lines, and 1 for a
        // file with no lines at all.
        EXPECT_EQ(relatos[0], "arquivo de registro " + caminho + ", linha " + std::to_string(c.linha) +
                                  ": não é uma exportação do registro (cabeçalho desconhecido); nenhuma chave lida");
    }
    platRegDefinirRelator(nullptr);
}

// The size needed comes back whether or not the data fits. "abcd" takes 10 bytes, four units and
// the terminator, so 9 is one too few and 10 is just enough; the DWORD has the same edge at 3 and
// 4.
TEST(ArquivoDeRegistro, DadosQueNaoCabemDevolvem234ComOTamanho) {
    usarRegistro("t.reg", reg5Utf16({K32_4, "\"v\"=\"abcd\"", "\"d\"=dword:00000001"}));
    PlatChaveRegistro h = nullptr;
    ASSERT_EQ(platRegAbrirChave(comZero(CHAVE_32).data(), &h), PLAT_REG_SUCESSO);
    struct Caso {
        const char* nome;
        uint32_t oferecido;
        long codigo;
        uint32_t tamanhoDevolvido;
    } casos[] = {
        {"v", 9, PLAT_REG_MAIS_DADOS, 10}, {"v", 0, PLAT_REG_MAIS_DADOS, 10}, {"v", 10, PLAT_REG_SUCESSO, 10},
        {"v", 11, PLAT_REG_SUCESSO, 10},   {"d", 3, PLAT_REG_MAIS_DADOS, 4},  {"d", 4, PLAT_REG_SUCESSO, 4},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(std::string(c.nome) + " in " + std::to_string(c.oferecido));
        uint8_t buffer[16];
        // A known pattern, so that a write beyond the data shows up in the byte after it. The
        // largest offer is 11 of the 16 bytes, which keeps that byte inside the buffer.
        memset(buffer, 0xAA, sizeof buffer);
        // The 99 is no type used here; finding 1 or 4 afterwards proves that the type is filled in
        // even when the data does not fit.
        uint32_t tamanho = c.oferecido, tipo = 99;
        // Cleared so that an error left by an earlier case cannot satisfy the check of the last
        // error below.
        errno = 0;
        EXPECT_EQ(platRegConsultarValor(h, comZero(c.nome).data(), &tipo, buffer, &tamanho), c.codigo);
        EXPECT_EQ(tamanho, c.tamanhoDevolvido);
        EXPECT_EQ(tipo, c.nome[0] == 'v' ? 1u : 4u);
        if (c.codigo == PLAT_REG_SUCESSO) {
            EXPECT_EQ(std::string((char*)buffer, tamanho), c.nome[0] == 'v' ? textoReg("abcd") : dwordReg(1));
            EXPECT_EQ(buffer[tamanho], 0xAA);  // nothing written past the data
        } else {
            EXPECT_EQ(platUltimoErro(), (unsigned long)PLAT_REG_MAIS_DADOS);
        }
    }
    // No buffer asks for the size only.
    uint32_t tamanho = 0;
    // A null buffer is a success, unlike an offer of 0 bytes with a real buffer, which gives
    // PLAT_REG_MAIS_DADOS in the table above.
    EXPECT_EQ(platRegConsultarValor(h, comZero("v").data(), nullptr, nullptr, &tamanho), PLAT_REG_SUCESSO);
    EXPECT_EQ(tamanho, 10u);
    // The call before overwrote it with the size of v, so the room has to be stated again.
    tamanho = 16;
    uint8_t buffer[16];
    EXPECT_EQ(platRegConsultarValor(h, comZero("ausente").data(), nullptr, buffer, &tamanho), PLAT_REG_NAO_ENCONTRADO);
    EXPECT_EQ(platUltimoErro(), (unsigned long)PLAT_REG_NAO_ENCONTRADO);
    platRegFecharChave(h);
    // A null handle is refused with 6, the Windows code for an invalid handle, before any value is
    // looked up.
    EXPECT_EQ(platRegConsultarValor(nullptr, comZero("v").data(), nullptr, buffer, &tamanho), 6);
}

// All these states mean that there is no registry to read: each open fails with "not found" and no
// message is produced, unlike a file that exists but cannot be read.
TEST(ArquivoDeRegistro, SemVariavelOuSemArquivoNaoHaChaves) {
    platRegDefinirRelator(guardarRelato);
    relatos.clear();
    unsetenv("VEXDIAGNOSE_REGISTRY");
    errno = 0;
    EXPECT_EQ(ler(CHAVE_32, nullptr).codigoAbertura, PLAT_REG_NAO_ENCONTRADO);
    // The code must also be available as the last error, as well as being returned.
    EXPECT_EQ(platUltimoErro(), (unsigned long)PLAT_REG_NAO_ENCONTRADO);
    setenv("VEXDIAGNOSE_REGISTRY", "", 1);
    EXPECT_EQ(ler(CHAVE_32, nullptr).codigoAbertura, PLAT_REG_NAO_ENCONTRADO);
    setenv("VEXDIAGNOSE_REGISTRY", (pastaDoTeste() + "/nao-existe.reg").c_str(), 1);
    EXPECT_EQ(ler(CHAVE_32, nullptr).codigoAbertura, PLAT_REG_NAO_ENCONTRADO);
    // Here the folder is missing too, which must count as a missing file and not as an unreadable
    // one.
    setenv("VEXDIAGNOSE_REGISTRY", (pastaDoTeste() + "/nao-existe/pdv.reg").c_str(), 1);
    EXPECT_EQ(ler(CHAVE_32, nullptr).codigoAbertura, PLAT_REG_NAO_ENCONTRADO);
    // A machine without the client has nothing to report.
    EXPECT_TRUE(relatos.empty());
    platRegDefinirRelator(nullptr);
}

TEST(ArquivoDeRegistro, ArquivoIlegivelRelatadoUmaVez) {
    std::string pasta = pastaDoTeste() + "/pasta.reg";
    ASSERT_EQ(mkdir(pasta.c_str(), 0777), 0);
    std::string fila = pastaDoTeste() + "/fila.reg";
    // Opening a FIFO for reading normally blocks until something opens it for writing. Nothing
    // does so here, so an implementation that simply opened the path would hang the test.
    ASSERT_EQ(mkfifo(fila.c_str(), 0666), 0);
    std::string negado = pastaDoTeste() + "/negado.reg";
    // The content is valid, because the end of the test reads this file once opening it works
    // again.
    escreverArquivo(negado, reg5Utf16({K32_4, "\"id\"=\"1\""}));
    struct Caso {
        std::string caminho;
        const char* motivo;
    } casos[] = {
        {pasta, "é uma pasta"},
        {fila, "não é um arquivo comum"},  // a pipe must not keep the program waiting
        {negado, "Permission denied"},     // the open fails as without the right to read
    };
    platRegDefinirRelator(guardarRelato);
    falharAbertura("negado.reg");
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.caminho);
        relatos.clear();
        setenv("VEXDIAGNOSE_REGISTRY", c.caminho.c_str(), 1);
        // Three opens but one message, so a program that polls the registry does not fill its log.
        for (int i = 0; i < 3; i++) EXPECT_EQ(ler(CHAVE_32, nullptr).codigoAbertura, PLAT_REG_NAO_ENCONTRADO);
        ASSERT_EQ(relatos.size(), 1u);
        EXPECT_EQ(relatos[0], "arquivo de registro " + c.caminho + " ilegível (" + c.motivo + "); nenhuma chave lida");
    }
    // Once it can be read, it is read.
    restaurarChamadas();
    relatos.clear();
    EXPECT_EQ(ler(CHAVE_32, "id").codigoAbertura, PLAT_REG_NAO_ENCONTRADO);  // the same file: not read again
    struct timespec t[2] = {{0, UTIME_OMIT}, {12345, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, negado.c_str(), t, 0), 0);
    Lido r = ler(CHAVE_32, "id");
    EXPECT_EQ(r.codigo, PLAT_REG_SUCESSO);
    EXPECT_EQ(r.dados, textoReg("1"));
    // Reading the file after an earlier failure is not itself reported.
    EXPECT_TRUE(relatos.empty());
    platRegDefinirRelator(nullptr);
}

// Follows one file through being read, rewritten, left for another, returned to and removed,
// checking at each step that the values are current and that repeated opens do not repeat a
// report.
TEST(ArquivoDeRegistro, LidoUmaVezERelidoQuandoMuda) {
    platRegDefinirRelator(guardarRelato);
    relatos.clear();
    std::string caminho = usarRegistro("pdv.reg", reg5Utf16({K32_4, "\"id\"=\"1\"", "ruim"}));
    for (int i = 0; i < 5; i++) EXPECT_EQ(ler(CHAVE_32, "id").dados, textoReg("1"));
    ASSERT_EQ(relatos.size(), 1u);
    EXPECT_NE(relatos[0].find(", linha 4 ignorada"), std::string::npos);

    // Rewritten in place (the tests do that): the new values, and its own report.
    escreverArquivo(caminho, reg5Utf16({K32_4, "\"id\"=\"22\"", "", "também ruim"}));
    for (int i = 0; i < 3; i++) EXPECT_EQ(ler(CHAVE_32, "id").dados, textoReg("22"));
    ASSERT_EQ(relatos.size(), 2u);
    EXPECT_NE(relatos[1].find(", linha 5 ignorada"), std::string::npos);

    // Another file, then back.
    usarRegistro("outro.reg", reg5Utf16({K32_4, "\"id\"=\"333\""}));
    EXPECT_EQ(ler(CHAVE_32, "id").dados, textoReg("333"));
    EXPECT_EQ(relatos.size(), 2u);
    // Returning to the first path must give its rewritten content, 22, and neither the original 1
    // nor the other file's 333.
    setenv("VEXDIAGNOSE_REGISTRY", caminho.c_str(), 1);
    EXPECT_EQ(ler(CHAVE_32, "id").dados, textoReg("22"));

    // Removed: no keys, and nothing to report.
    size_t relatados = relatos.size();
    ASSERT_EQ(unlink(caminho.c_str()), 0);
    // Once the file is gone its old content must not be served, although the path in the variable
    // is unchanged.
    EXPECT_EQ(ler(CHAVE_32, nullptr).codigoAbertura, PLAT_REG_NAO_ENCONTRADO);
    EXPECT_EQ(relatos.size(), relatados);
    platRegDefinirRelator(nullptr);
}

// A handle belongs to the content that was current when it was opened; a later rewrite affects new
// opens only.
TEST(ArquivoDeRegistro, ChaveAbertaSobreviveAoArquivoReescrito) {
    std::string caminho = usarRegistro("pdv.reg", reg5Utf16({K32_4, "\"id\"=\"1\""}));
    PlatChaveRegistro h = nullptr;
    ASSERT_EQ(platRegAbrirChave(comZero(CHAVE_32).data(), &h), PLAT_REG_SUCESSO);
    // The new content lacks the key altogether, so an answer from the old handle cannot come from
    // the rewritten file.
    escreverArquivo(caminho, reg5Utf16({"[HKEY_LOCAL_MACHINE\\SOFTWARE\\Outro]"}));
    EXPECT_EQ(ler(CHAVE_32, nullptr).codigoAbertura, PLAT_REG_NAO_ENCONTRADO);
    // The open key still answers from the tree it was opened in.
    uint8_t buffer[16];
    uint32_t tamanho = sizeof buffer;
    EXPECT_EQ(platRegConsultarValor(h, comZero("id").data(), nullptr, buffer, &tamanho), PLAT_REG_SUCESSO);
    EXPECT_EQ(std::string((char*)buffer, tamanho), textoReg("1"));
    // The handle still has to be closed, even though its key no longer exists in the file.
    platRegFecharChave(h);
}

TEST(ArquivoDeRegistro, ArquivoGrande) {
    // A long hex list over many continuation lines, as an export of a big value.
    std::vector<std::string> linhas = {K32_4, "\"grande\"=hex:\\"};
    // Each line holds 20 units of two bytes and ends in a comma and a backslash, so the list goes
    // on: 2000 lines give 40000 letters, or 80000 bytes.
    for (int i = 0; i < 2000; i++) linhas.push_back("  " + repetir("41,00,", 20) + "\\");
    // The terminator, on a line without a backslash, ends the list and brings the value to 80002
    // bytes.
    linhas.push_back("  00,00");
    usarRegistro("g.reg", reg5Utf16(linhas));
    // The default room of 65536 bytes would be too small for this value and would give
    // PLAT_REG_MAIS_DADOS.
    Lido r = ler(CHAVE_32, "grande", 100000);
    ASSERT_EQ(r.codigo, PLAT_REG_SUCESSO);
    EXPECT_EQ(r.dados, textoReg(repetir("A", 40000)));
}
