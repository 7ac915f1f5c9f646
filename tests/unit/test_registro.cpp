// Reading the client's values: getChaveDeRegistro, the TLS id cache and the id as a
// number, against real registry export files.
#include "platform/plataforma.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <climits>
#include <string>
#include <vector>

#include "apoio.h"
#include "apoio_registro.h"
#include "log/memoria.h"
#include "probes/registro.h"

// Reads client values from registry export files and compares both the result and the data-log
// entries left behind. A typical test picks a file with usarRegistro, notes how many entries the
// log holds, makes the call and gives that count to conferirEntradas, so that only the new entries
// are compared. The expected entries include the source line of the log call, so moving a log call
// in the code under test means changing the numbers here. The id tests also share the cached
// pointer idTls and need it null when they start.
static const std::string K64 = "[HKEY_LOCAL_MACHINE\\SOFTWARE\\WOW6432Node\\Norvane\\DEZAVEVUZ]";
// The same key without WOW6432Node, which is tried after the 64-bit spelling above has failed.
static const std::string K32 = "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Norvane\\DEZAVEVUZ]";

// One log entry as a test expects it; linha is the line of the log call in the source under test,
// not of the registry file.
struct Esperada {
    const char* nivel;
    const char* funcao;
    int linha;
    std::string mensagem;
};

// Compares the entries from index desde onwards, in order and in exact number. The size check is
// an ASSERT because the loop indexes lidas by the expected count; it leaves just this helper, and
// the calling test goes on.
static void conferirEntradas(const std::vector<EntradaLog>& lidas, size_t desde, const std::vector<Esperada>& esperadas) {
    ASSERT_EQ(lidas.size() - desde, esperadas.size());
    for (size_t i = 0; i < esperadas.size(); i++) {
        const EntradaLog& l = lidas[desde + i];
        const Esperada& e = esperadas[i];
        EXPECT_EQ(l.nivel, e.nivel) << i;
        EXPECT_EQ(l.funcao, e.funcao) << i;
        EXPECT_EQ(l.linha, e.linha) << i;
        // A long value is cut with its data-log entry.
        bool cortada = l.mensagem.size() >= 4000 && l.mensagem.size() < e.mensagem.size() &&
                       e.mensagem.compare(0, l.mensagem.size(), l.mensagem) == 0;
        // A cut message passes if at least 4000 bytes are left and they are the start of the
        // expected text. The value of 8190 letters needs this: with the 16 characters of "Valor da
        // chave: " its message is 8206 bytes long.
        EXPECT_TRUE(l.mensagem == e.mensagem || cortada)
            << i << ": " << l.mensagem.substr(0, 200) << " / " << e.mensagem.substr(0, 200);
    }
}

static std::string repetir(const std::string& pedaco, int vezes) {
    std::string s;
    for (int i = 0; i < vezes; i++) s += pedaco;
    return s;
}

// The single entry of a successful read, as getChaveDeRegistro logs it.
static const Esperada LIDO(const std::string& valor) { return {"INFO", "getChaveDeRegistro", 72, "Valor da chave: " + valor}; }
// The two entries left when the key opens but the value cannot be read; codigo is the error number
// of the query, such as 2 for a missing value or 234 for one that does not fit.
static const std::vector<Esperada> FALHA_LEITURA(int codigo) {
    return {{"ERROR", "getChaveDeRegistro", 78, "Erro ao ler o valor da chave. Código de erro: " + std::to_string(codigo) + " | "},
            {"ERROR", "getChaveDeRegistro", 81, "retornando null"}};
}
// The five entries of one read when neither key exists, in order: the 64-bit attempt is only a
// warning because the 32-bit one still follows, and then both functions report their null result.
static const std::vector<Esperada> SEM_CHAVE = {
    {"WARNING", "validarChaveDeRegistro", 24, "Erro ao procurar a chave de 64 bits: 2"},
    {"ERROR", "validarChaveDeRegistro", 33, "Erro ao procurar a chave de 32 bits: 2"},
    {"ERROR", "validarChaveDeRegistro", 34, "retornando null"},
    {"ERROR", "getChaveDeRegistro", 49, "Erro: falha ao validar a chave de registro."},
    {"ERROR", "getChaveDeRegistro", 50, "retornando null"},
};

TEST(GetChaveDeRegistro, ValoresDaChaveDe64Bits) {
    // 8190 letters take 16380 bytes in UTF-16, or 16382 with the terminator, so they still fit.
    // The value n16384 adds one letter and passes the limit of 16383 by a single byte.
    std::string x8190 = repetir("x", 8190);
    // 8191 units of two bytes and one odd byte make exactly 16383 bytes, the most that fits. The
    // last byte is half a unit, and the expected final B shows that its absent upper half counts
    // as zero.
    std::string hex16383 = repetir("41,00,", 8191) + "42";
    usarRegistro("pdv.reg",
                 reg5Utf16({K64, "\"um\"=dword:00000001", "\"zero\"=dword:00000000", "\"vazio\"=\"\"",
                            "\"stt\"=\"Ativo\"", "\"espaco\"=\"Ativo \"", "\"latim\"=\"ação\"", "\"alto\"=\"日x€\"",
                            "\"bin\"=hex:41,00,42", "\"n16382\"=\"" + x8190 + "\"",
                            "\"n16383\"=hex:" + hex16383, "\"n16384\"=\"" + x8190 + "y\"",
                            "\"configuração\"=\"sim\""}));
    // The field esperado only tells success from failure by being null or not; the text compared
    // is valor, and codigo matters only for failures.
    struct Caso {
        const char* nome;
        const char* esperado;  // NULL: the read fails
        std::string valor;
        int codigo;
    } casos[] = {
        {"um", "", "\x01", 0},  // a DWORD 1 is the one byte 0x01
        {"zero", "", "", 0},    // a DWORD 0 ends at its first unit
        {"vazio", "", "", 0},   // present, and empty
        {"stt", "", "Ativo", 0},
        {"espaco", "", "Ativo ", 0},
        {"latim", "", "a\xE7\xE3o", 0},  // units up to U+00FF become the byte of the same value
        {"alto", "", "?x?", 0},          // above U+00FF there is no such byte
        {"bin", "", "AB", 0},            // the type is not examined
        {"n16382", "", x8190, 0},
        {"n16383", "", repetir("A", 8191) + "B", 0},
        {"n16384", nullptr, "", 234},  // more than the 16383 bytes offered
        {"ausente", nullptr, "", 2},
        {"configuração", "", "sim", 0},  // a name with letters beyond ASCII, in UTF-8
        {"CONFIGURAÇÃO", "", "sim", 0},
        {"STT", "", "Ativo", 0},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        // Taken before the call, so that the entries of the earlier cases are left out of the
        // comparison.
        size_t antes = entradasLogDados().size();
        char* v = getChaveDeRegistro(c.nome);
        std::vector<EntradaLog> depois = entradasLogDados();
        if (!c.esperado) {
            EXPECT_EQ(v, nullptr);
            conferirEntradas(depois, antes, FALHA_LEITURA(c.codigo));
            continue;
        }
        ASSERT_NE(v, nullptr);
        // The result is a zero-terminated string, so text after a zero unit is lost: the DWORD 0
        // gives the same empty text as the empty value.
        EXPECT_EQ(std::string(v), c.valor);
        conferirEntradas(depois, antes, {LIDO(c.valor)});
        // The returned string belongs to the caller, who releases it with free_s.
        free_s(v);
    }
}

// With only the 32-bit key under HKEY_LOCAL_MACHINE, the read still succeeds and leaves one
// warning about the 64-bit key before the usual entry.
TEST(GetChaveDeRegistro, CaminhoDe32BitsDepoisDoAviso) {
    struct Caso {
        const char* descricao;
        std::string arquivo;
    } casos[] = {
        {"version 5.00", reg5Utf16({K32, "\"stt\"=\"Ativo\""})},
        {"REGEDIT4", reg4({K32, "\"stt\"=\"Ativo\""})},
        // The 64-bit key exists in another root only.
        {"other root", reg5Utf16({"[HKEY_CURRENT_USER\\SOFTWARE\\WOW6432Node\\Norvane\\DEZAVEVUZ]", "\"stt\"=\"x\"", K32,
                                  "\"stt\"=\"Ativo\""})},
    };
    int numero = 0;
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.descricao);
        // Each case gets a file name of its own, so no case can be answered from the file of the
        // one before.
        usarRegistro("c" + std::to_string(numero++) + ".reg", c.arquivo);
        size_t antes = entradasLogDados().size();
        char* v = getChaveDeRegistro("stt");
        ASSERT_NE(v, nullptr);
        EXPECT_STREQ(v, "Ativo");
        free_s(v);
        conferirEntradas(entradasLogDados(), antes,
                         {{"WARNING", "validarChaveDeRegistro", 24, "Erro ao procurar a chave de 64 bits: 2"}, LIDO("Ativo")});
    }
}

// No variable, no file and a file with only the parent key must look alike to the caller: null and
// the same five entries.
TEST(GetChaveDeRegistro, SemAChaveDoCliente) {
    struct Caso {
        const char* descricao;
        const char* arquivo;  // NULL: no variable
        std::string conteudo;
    } casos[] = {
        {"no variable", nullptr, ""},
        {"no file", "nao-existe.reg", ""},
        {"another key", "outra.reg", reg5Utf16({"[HKEY_LOCAL_MACHINE\\SOFTWARE\\Norvane]", "\"id\"=\"1\""})},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.descricao);
        // Cleared for each case, so that the first one really runs without the variable and the
        // others do not inherit a path.
        unsetenv("VEXDIAGNOSE_REGISTRY");
        // Empty content marks the case whose file must not exist: the branch below sets the path
        // without writing anything there.
        if (c.arquivo && !c.conteudo.empty()) usarRegistro(c.arquivo, c.conteudo);
        else if (c.arquivo) setenv("VEXDIAGNOSE_REGISTRY", (pastaDoTeste() + "/" + c.arquivo).c_str(), 1);
        size_t antes = entradasLogDados().size();
        EXPECT_EQ(getChaveDeRegistro("id"), nullptr);
        conferirEntradas(entradasLogDados(), antes, SEM_CHAVE);
        // Called after the comparison, because this second search logs entries of its own that
        // would upset the count.
        EXPECT_EQ(validarChaveDeRegistro(), nullptr);
    }
}

// The function returns an open handle that can be queried directly and that the caller must close.
TEST(GetChaveDeRegistro, ValidarChaveDevolveChaveAberta) {
    usarRegistro("pdv.reg", reg5Utf16({K64, "\"id\"=\"7\""}));
    PlatChaveRegistro h = validarChaveDeRegistro();
    ASSERT_NE(h, nullptr);
    // Eight bytes are enough: "7" with its terminator is two UTF-16 units, or 4 bytes.
    uint8_t dados[8];
    uint32_t tamanho = sizeof dados;
    std::vector<uint16_t> nome = unidades("id");
    // The platform call takes no length for the name, so the terminating zero has to be added
    // here.
    nome.push_back(0);
    EXPECT_EQ(platRegConsultarValor(h, nome.data(), nullptr, dados, &tamanho), PLAT_REG_SUCESSO);
    EXPECT_EQ(std::string((char*)dados, tamanho), textoReg("7"));
    platRegFecharChave(h);
    // Finding the 64-bit key at the first attempt logs nothing.
    EXPECT_TRUE(entradasLogDados().empty());
}

// Recognises the value buffer by its size, 32766 bytes, which is twice 16383. If that size changes
// in the code under test, both of these filters stop matching and have to follow it.
static bool falharBufferDoValor(size_t, size_t tamanho) { return tamanho == 32766; }

// Carries the state from one allocation to the next: set when the value buffer is requested and
// consumed by the request that follows.
static bool seguinteAoBuffer = false;
// Fails the allocation that follows the value buffer's: the narrow copy.
static bool falharCopiaEstreita(size_t, size_t tamanho) {
    if (tamanho == 32766) {
        seguinteAoBuffer = true;
        return false;
    }
    // The flag is read and cleared together, so exactly one allocation fails and later ones
    // succeed again.
    bool falhar = seguinteAoBuffer;
    seguinteAoBuffer = false;
    return falhar;
}

TEST(GetChaveDeRegistro, FaltaDeMemoria) {
    usarRegistro("pdv.reg", reg5Utf16({K64, "\"stt\"=\"Ativo\""}));
    size_t antes = entradasLogDados().size();
    falharAlocacoes(falharBufferDoValor);
    EXPECT_EQ(getChaveDeRegistro("stt"), nullptr);
    // Allocations work again before the log is read and compared, so the checks themselves are not
    // hit by the failure.
    restaurarChamadas();
    conferirEntradas(entradasLogDados(), antes,
                     {{"ERROR", "getChaveDeRegistro", 61, "Erro: falha ao alocar memória.\n"},
                      {"ERROR", "getChaveDeRegistro", 62, "retornando null\n"}});

    antes = entradasLogDados().size();
    falharAlocacoes(falharCopiaEstreita);
    EXPECT_EQ(getChaveDeRegistro("stt"), nullptr);
    restaurarChamadas();
    // Here the registry read has already succeeded, so the usual success entry appears, with
    // "(null)" for the text, although the caller receives null. No error entry tells the two
    // apart.
    conferirEntradas(entradasLogDados(), antes, {LIDO("(null)")});
}

TEST(GetChaveDeRegistro, NomesQueNaoNomeiamValor) {
    // A default value that a missing name must not read.
    usarRegistro("pdv.reg", reg5Utf16({K64, "@=\"padrao\"", "\"id\"=\"1\""}));
    // Windows limits value names to 16383 characters, so this name cannot belong to a value. Like
    // the null name, it must end as "not found", code 2.
    std::string longo(20000, 'n');
    const char* nomes[] = {nullptr, longo.c_str()};
    for (const char* nome : nomes) {
        size_t antes = entradasLogDados().size();
        EXPECT_EQ(getChaveDeRegistro(nome), nullptr);
        conferirEntradas(entradasLogDados(), antes, FALHA_LEITURA(2));
    }
}

TEST(GetChaveDeRegistro, ChavePreCompartilhadaSoComOTamanhoNoLog) {
    // The pre-shared key is returned whole but logged as a mask of its length,
    // whatever the case of its name.
    usarRegistro("pdv.reg", reg5Utf16({K64, "\"psk_keys\"=\"3927/-15/88\"", "\"PSK_KEYS2\"=\"visivel\""}));
    // Neither spelling may escape the mask, and the caller still gets the full text. The value has
    // 11 characters, hence the 11 asterisks expected below, once for each spelling.
    for (const char* nome : {"psk_keys", "PSK_Keys"}) {
        char* valor = getChaveDeRegistro(nome);
        ASSERT_NE(valor, nullptr);
        EXPECT_STREQ(valor, "3927/-15/88");
        free_s(valor);
    }
    EXPECT_EQ(contarNoLogDados("Valor da chave: ***********\n"), 2);
    EXPECT_EQ(contarNoLogDados("3927/-15/88"), 0);
    // The whole name decides, not its beginning: psk_keys2 is another value and is logged in
    // clear.
    char* outro = getChaveDeRegistro("psk_keys2");
    EXPECT_EQ(contarNoLogDados("Valor da chave: visivel\n"), 1);
    free_s(outro);
}

TEST(ObterIdTls, LidoUmaVezEnquantoGuardado) {
    // The cache is global, so the test is meaningful only if nothing was left in it.
    ASSERT_EQ(idTls, nullptr);
    usarRegistro("pdv.reg", reg5Utf16({K64, "\"id\"=\"123456\""}));
    char* primeiro = obterIdTls();
    ASSERT_NE(primeiro, nullptr);
    EXPECT_STREQ(primeiro, "123456");
    // The caller receives the cached pointer itself, not a copy, and so must not free it.
    EXPECT_EQ(idTls, primeiro);
    // Even with the value changed, the kept id is used and the registry not read.
    usarRegistro("outro.reg", reg5Utf16({K64, "\"id\"=\"999\""}));
    EXPECT_EQ(obterIdTls(), primeiro);
    EXPECT_STREQ(obterIdTls(), "123456");
    // Three calls so far but one read in the log; the next read comes only after esquecerIdTls.
    EXPECT_EQ(contarNoLogDados("Valor da chave: "), 1);
    // Forgotten, it is read again.
    esquecerIdTls();
    EXPECT_EQ(idTls, nullptr);
    EXPECT_STREQ(obterIdTls(), "999");
    EXPECT_EQ(contarNoLogDados("Valor da chave: "), 2);
}

TEST(ObterIdTls, FalhaNaoGuardadaELidaDeNovo) {
    ASSERT_EQ(idTls, nullptr);
    unsetenv("VEXDIAGNOSE_REGISTRY");
    // A failed read leaves idTls null, so the next call tries the registry again instead of
    // remembering the failure.
    EXPECT_EQ(obterIdTls(), nullptr);
    EXPECT_EQ(idTls, nullptr);
    usarRegistro("pdv.reg", reg5Utf16({K32, "\"stt\"=\"Ativo\""}));
    EXPECT_EQ(obterIdTls(), nullptr);  // the key, without the value
    // Only the second call got as far as querying a value; the first stopped when no key could be
    // opened.
    EXPECT_EQ(contarNoLogDados("Código de erro: 2 | "), 1);
    usarRegistro("pdv2.reg", reg5Utf16({K32, "\"id\"=\"42\""}));
    ASSERT_NE(obterIdTls(), nullptr);
    EXPECT_STREQ(idTls, "42");
    EXPECT_EQ(idTlsComoInteiro(obterIdTls()), 42);
    // obterIdTls ran twice since the value appeared, but the second call was answered from the
    // cache.
    EXPECT_EQ(contarNoLogDados("Valor da chave: 42"), 1);
}

// The number is read as blanks, at most one sign, then digits up to the first other character. "12
// 34" therefore gives 12, while "- 5" and "--5" give 0 because no digit follows the first sign.
// Null and text without a number also give 0, and leading zeros do not count towards overflow.
TEST(IdTlsComoInteiro, TabelaDeCasos) {
    struct Caso {
        const char* id;
        int valor;
    } casos[] = {
        {nullptr, 0},  {"", 0},        {"0", 0},          {"000", 0},         {"abc", 0},       {"x12", 0},
        {" 42", 42},   {"\t\n\v\f\r 7", 7}, {"123", 123}, {"123abc", 123},     {"12 34", 12},    {"-5", -5},
        {"+8", 8},     {"- 5", 0},     {"--5", 0},        {"2147483647", INT_MAX}, {"-2147483648", INT_MIN},
        // An overlong id stays at the ends of int instead of wrapping round.
        {"2147483648", INT_MAX},       {"99999999999999999999999", INT_MAX},
        {"-99999999999999999999999", INT_MIN},            {"00000000000000000000000000042", 42},
    };
    for (const Caso& c : casos) EXPECT_EQ(idTlsComoInteiro(c.id), c.valor) << (c.id ? c.id : "(null)");
}

// Input that is not as it should be: clear data-log lines, and the program goes on.
TEST(RegistroRuim, ArquivoDanificadoRelatadoUmaVezNoLog) {
    std::string caminho = usarRegistro("pdv.reg", reg5Utf16({K64, "\"id\"=\"1\"", "\"stt\"=hex:zz", "\"port\"=dword:1bb"}));
    for (int i = 0; i < 3; i++) {
        char* v = getChaveDeRegistro("id");
        ASSERT_NE(v, nullptr);
        EXPECT_STREQ(v, "1");
        free_s(v);
    }
    // A damaged line leaves its value missing, while the lines around it are still read.
    EXPECT_EQ(getChaveDeRegistro("stt"), nullptr);
    char* porta = getChaveDeRegistro("port");
    ASSERT_NE(porta, nullptr);
    EXPECT_STREQ(porta, "?");  // the DWORD 0x1BB read as text is the one unit U+01BB
    free_s(porta);
    std::vector<EntradaLog> entradas = entradasLogDados();
    // Five reads were made from the file, yet its damaged line must be reported a single time.
    int relatos = 0;
    for (const EntradaLog& e : entradas) {
        if (e.funcao != "relatarRegistro") continue;
        relatos++;
        EXPECT_EQ(e.nivel, "WARNING");
        EXPECT_EQ(e.mensagem,
                  "arquivo de registro " + caminho + ", linha 4 ignorada: valor \"stt\": lista de bytes ilegível");
    }
    EXPECT_EQ(relatos, 1);
    // It comes before the first read's own lines.
    ASSERT_FALSE(entradas.empty());
    EXPECT_EQ(entradas[0].funcao, "relatarRegistro");
}

TEST(RegistroRuim, ArquivoIlegivel) {
    struct Caso {
        const char* nome;
        bool pasta;
        const char* motivo;
    } casos[] = {
        {"pasta.reg", true, "é uma pasta"},
        {"negado.reg", false, "Permission denied"},
    };
    // The file is written with valid content, so the refused open is the one reason its key cannot
    // be read.
    falharAbertura("negado.reg");
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        std::string caminho = pastaDoTeste() + "/" + c.nome;
        if (c.pasta) ASSERT_EQ(mkdir(caminho.c_str(), 0777), 0);
        else escreverArquivo(caminho, reg5Utf16({K64, "\"id\"=\"1\""}));
        setenv("VEXDIAGNOSE_REGISTRY", caminho.c_str(), 1);
        size_t antes = entradasLogDados().size();
        for (int i = 0; i < 3; i++) EXPECT_EQ(getChaveDeRegistro("id"), nullptr);
        // The line of the report is copied from the log itself, so that number is not fixed by
        // this test; level, function and message are.
        std::vector<Esperada> esperadas = {
            {"WARNING", "relatarRegistro", entradasLogDados()[antes].linha,
             "arquivo de registro " + caminho + " ilegível (" + c.motivo + "); nenhuma chave lida"}};
        // The report comes once, before the first read's entries, and then each of the three reads
        // adds its five: 16 entries in all.
        for (int i = 0; i < 3; i++) esperadas.insert(esperadas.end(), SEM_CHAVE.begin(), SEM_CHAVE.end());
        conferirEntradas(entradasLogDados(), antes, esperadas);
    }
}

// The same names in three encodings must be found with letters in either case, accented ones
// included. In the REGEDIT4 file they are Windows-1252 bytes, where 0x80 is the euro sign.
TEST(RegistroRuim, NomesComLetrasAlemDoAscii) {
    struct Caso {
        const char* descricao;
        std::string arquivo;
    } casos[] = {
        {"version 5.00", reg5Utf16({K64, "\"configuração\"=\"não\"", "\"€uro\"=\"1\""})},
        {"REGEDIT4", reg4({K64, "\"configura\xE7\xE3o\"=\"n\xE3o\"", "\"\x80uro\"=\"1\""})},
        {"UTF-8", reg5Utf8({K64, "\"configuração\"=\"não\"", "\"€uro\"=\"1\""}, false, "\n")},
    };
    int numero = 0;
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.descricao);
        usarRegistro("n" + std::to_string(numero++) + ".reg", c.arquivo);
        const char* nomes[] = {"configuração", "CONFIGURAÇÃO", "Configuração"};
        for (const char* nome : nomes) {
            char* v = getChaveDeRegistro(nome);
            ASSERT_NE(v, nullptr) << nome;
            // The result is in single bytes whatever the encoding of the file: ã is U+00E3 and
            // becomes the byte 0xE3.
            EXPECT_STREQ(v, "n\xE3o");
            free_s(v);
        }
        char* euro = getChaveDeRegistro("€URO");
        ASSERT_NE(euro, nullptr);
        EXPECT_STREQ(euro, "1");
        free_s(euro);
        EXPECT_EQ(getChaveDeRegistro("configuracao"), nullptr);  // no accent, another name
    }
    EXPECT_EQ(contarNoLogDados("relatarRegistro"), 0);
}
