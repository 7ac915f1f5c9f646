// The Windows side of the platform layer against the system itself (under Wine in the
// suite): the registry, files and folders, the ANSI code page, Winsock and time.
#include "platform/plataforma.h"
#include "platform/plat_registro.h"
#include "platform/plat_sockets.h"
#include "platform/plat_texto.h"
#include "platform/plat_thread.h"

#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>
#include <shellapi.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <random>
#include <string>
#include <vector>

namespace {

std::vector<uint16_t> largo(const wchar_t* texto) {
    std::vector<uint16_t> v;
    for (; *texto; texto++) v.push_back((uint16_t)*texto);
    v.push_back(0);
    return v;
}

// A key of the test's own under HKLM, written with the system's calls (the layer only
// reads), removed at the end.
const wchar_t* const CHAVE_TESTE = L"SOFTWARE\\VexDiagnoseTeste\\Chave";

class RegistroWin32 : public ::testing::Test {
protected:
    void SetUp() override {
        HKEY chave;
        ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, CHAVE_TESTE, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &chave,
                                  nullptr),
                  ERROR_SUCCESS);
        auto texto = [&](const wchar_t* nome, const std::wstring& valor) {
            RegSetValueExW(chave, nome, 0, REG_SZ, (const BYTE*)valor.c_str(),
                           (DWORD)((valor.size() + 1) * sizeof(wchar_t)));
        };
        texto(L"stt", L"Ativo");
        texto(L"vazio", L"");
        texto(L"grande", std::wstring(200, L'x'));
        texto(L"acento", L"S\u00e3o");
        DWORD um = 1;
        RegSetValueExW(chave, L"port", 0, REG_DWORD, (const BYTE*)&um, sizeof um);
        RegCloseKey(chave);
    }
    void TearDown() override { RegDeleteTreeW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\VexDiagnoseTeste"); }
};

TEST_F(RegistroWin32, AbrirDevolveOCodigoETambemOPoeComoUltimoErro) {
    struct Caso {
        const wchar_t* caminho;
        long esperado;
    } casos[] = {
        {L"SOFTWARE\\VexDiagnoseTeste\\Chave", PLAT_REG_SUCESSO},
        {L"software\\VEXDIAGNOSETESTE\\chave", PLAT_REG_SUCESSO},
        {L"SOFTWARE\\VexDiagnoseTeste\\NaoExiste", PLAT_REG_NAO_ENCONTRADO},
        {L"SOFTWARE\\WOW6432Node\\NaoExiste\\Chave", PLAT_REG_NAO_ENCONTRADO},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(std::string(c.caminho, c.caminho + wcslen(c.caminho)));
        // The Reg functions leave the last error alone: a stale one must not be logged.
        SetLastError(1234);
        PlatChaveRegistro chave = (PlatChaveRegistro)1;
        auto caminho = largo(c.caminho);
        EXPECT_EQ(platRegAbrirChave(caminho.data(), &chave), c.esperado);
        if (c.esperado == PLAT_REG_SUCESSO) {
            EXPECT_NE(chave, nullptr);
            platRegFecharChave(chave);
        } else {
            EXPECT_EQ(chave, nullptr);
            EXPECT_EQ(platUltimoErro(), (unsigned long)c.esperado);
        }
    }
}

TEST_F(RegistroWin32, ConsultaDevolveOsBytesComoOWindows) {
    PlatChaveRegistro chave = nullptr;
    auto caminho = largo(CHAVE_TESTE);
    ASSERT_EQ(platRegAbrirChave(caminho.data(), &chave), PLAT_REG_SUCESSO);
    struct Caso {
        const wchar_t* nome;
        uint32_t capacidade;
        long codigo;
        uint32_t tipo;
        std::vector<uint8_t> bytes;  // what the data must begin with
        uint32_t tamanho;
    } casos[] = {
        {L"stt", 64, 0, REG_SZ, {'A', 0, 't', 0, 'i', 0, 'v', 0, 'o', 0, 0, 0}, 12},
        {L"STT", 64, 0, REG_SZ, {'A', 0}, 12},
        {L"vazio", 64, 0, REG_SZ, {0, 0}, 2},
        {L"acento", 64, 0, REG_SZ, {'S', 0, 0xE3, 0, 'o', 0, 0, 0}, 8},
        {L"port", 64, 0, REG_DWORD, {1, 0, 0, 0}, 4},
        {L"grande", 16, PLAT_REG_MAIS_DADOS, REG_SZ, {}, 402},
        {L"naoExiste", 64, PLAT_REG_NAO_ENCONTRADO, 0, {}, 64},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(std::string(c.nome, c.nome + wcslen(c.nome)));
        SetLastError(1234);
        std::vector<uint8_t> dados(64, 0xAA);
        uint32_t tamanho = c.capacidade, tipo = 99;
        auto nome = largo(c.nome);
        long codigo = platRegConsultarValor(chave, nome.data(), &tipo, dados.data(), &tamanho);
        EXPECT_EQ(codigo, c.codigo);
        if (codigo != PLAT_REG_NAO_ENCONTRADO) {
            EXPECT_EQ(tipo, c.tipo);
            EXPECT_EQ(tamanho, c.tamanho);
        }
        EXPECT_TRUE(std::equal(c.bytes.begin(), c.bytes.end(), dados.begin()));
        if (codigo != 0) {
            EXPECT_EQ(platUltimoErro(), (unsigned long)codigo);
        }
    }
    // No buffer asks for the size alone.
    uint32_t tamanho = 0;
    auto nome = largo(L"grande");
    EXPECT_EQ(platRegConsultarValor(chave, nome.data(), nullptr, nullptr, &tamanho), PLAT_REG_SUCESSO);
    EXPECT_EQ(tamanho, 402u);
    platRegFecharChave(chave);
}

// A scratch folder of the test's own in the system's temporary folder.
class ArquivosWin32 : public ::testing::Test {
protected:
    std::string pasta;
    void SetUp() override {
        char temporario[MAX_PATH];
        ASSERT_GT(GetTempPathA(MAX_PATH, temporario), 0u);
        pasta = std::string(temporario) + "vexdiag-plat-" + std::to_string(GetCurrentProcessId()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name();
        ASSERT_EQ(platCriarPasta(pasta.c_str()), 0);
    }
    void TearDown() override {
        // The shell's delete takes a list ended by two NULs and removes whole trees.
        std::vector<char> duplo(pasta.begin(), pasta.end());
        duplo.push_back(0);
        duplo.push_back(0);
        SHFILEOPSTRUCTA op = {};
        op.wFunc = FO_DELETE;
        op.pFrom = duplo.data();
        op.fFlags = FOF_NO_UI;
        SHFileOperationA(&op);
    }
    std::string em(const char* nome) { return pasta + "\\" + nome; }
    void escrever(const char* nome, const char* conteudo, const char* modo = "wb") {
        FILE* f = platAbrirArquivo(em(nome).c_str(), modo);
        ASSERT_NE(f, nullptr);
        fputs(conteudo, f);
        fclose(f);
    }
};

TEST_F(ArquivosWin32, PastasExistenciaEListagem) {
    // The program makes "logs\\" with its trailing separator.
    EXPECT_EQ(platCriarPasta(em("logs\\").c_str()), 0);
    EXPECT_EQ(platCriarPasta(em("logs").c_str()), -1);  // already there
    escrever("a.txt", "x");
    struct Caso {
        const char* nome;
        int existe, ehPasta;
    } casos[] = {{"logs", 1, 1}, {"a.txt", 1, 0}, {"A.TXT", 1, 0}, {"falta.txt", 0, 0}};
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        EXPECT_EQ(platExiste(em(c.nome).c_str()), c.existe);
        EXPECT_EQ(platEhPasta(em(c.nome).c_str()), c.ehPasta);
    }
    std::vector<std::pair<std::string, int>> vistos;
    auto visitar = [](const char* nome, int ehPasta, void* contexto) {
        ((std::vector<std::pair<std::string, int>>*)contexto)->push_back({nome, ehPasta});
    };
    EXPECT_EQ(platListarPasta(pasta.c_str(), visitar, &vistos), 0);
    std::sort(vistos.begin(), vistos.end());
    EXPECT_EQ(vistos, (std::vector<std::pair<std::string, int>>{{"a.txt", 0}, {"logs", 1}}));
    vistos.clear();
    EXPECT_EQ(platListarPasta((pasta + "\\").c_str(), visitar, &vistos), 0);
    EXPECT_EQ(vistos.size(), 2u);
    vistos.clear();
    EXPECT_EQ(platListarPasta(em("logs").c_str(), visitar, &vistos), 0);
    EXPECT_TRUE(vistos.empty());
    EXPECT_EQ(platListarPasta(em("falta").c_str(), visitar, &vistos), -1);
}

TEST_F(ArquivosWin32, RenomearSubstituiRemoverETamanho) {
    escrever("origem", "novo");
    escrever("destino", "antigo e maior");
    EXPECT_EQ(platRenomearArquivo(em("origem").c_str(), em("destino").c_str()), 0);
    EXPECT_EQ(platExiste(em("origem").c_str()), 0);
    FILE* f = platAbrirArquivo(em("destino").c_str(), "rb");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(platTamanhoArquivo(f), 4);
    char lido[8] = {};
    EXPECT_EQ(fread(lido, 1, sizeof lido, f), 4u);  // the size leaves the file at its start
    EXPECT_STREQ(lido, "novo");
    EXPECT_EQ(platPosicionarArquivo(f, 2), 0);
    EXPECT_EQ(fgetc(f), 'v');
    fclose(f);
    EXPECT_EQ(platRemoverArquivo(em("destino").c_str()), 0);
    EXPECT_EQ(platRemoverArquivo(em("destino").c_str()), -1);
    EXPECT_EQ(platRenomearArquivo(em("falta").c_str(), em("outro").c_str()), -1);
}

TEST_F(ArquivosWin32, AberturaRecusadaComOErroDoPosix) {
    // The reason a caller shows (strerror) reads the same on both platforms.
    ASSERT_EQ(platCriarPasta(em("pasta").c_str()), 0);
    struct Caso {
        const char* nome;
        const char* modo;
        int erro;
    } casos[] = {{"pasta", "rb", EISDIR}, {"pasta", "a", EISDIR}, {"falta.txt", "rb", ENOENT}};
    for (const Caso& c : casos) {
        SCOPED_TRACE(std::string(c.nome) + " " + c.modo);
        errno = 0;
        EXPECT_EQ(platAbrirArquivo(em(c.nome).c_str(), c.modo), nullptr);
        EXPECT_EQ(errno, c.erro);
    }
    EXPECT_STREQ(strerror(EISDIR), "Is a directory");
}

TEST_F(ArquivosWin32, ArquivoInteiroEmBinarioESuasFalhas) {
    // Binary: a CR LF, a NUL and a Ctrl-Z (the end of a text-mode read) all come back.
    const std::string bytes("a\r\nb\0c\x1a" "d", 8);
    std::string grande;
    for (size_t i = 0; grande.size() < 3 * 1024 * 1024 + 5; i++) grande += std::to_string(i) + '\0';
    const std::string* conteudos[] = {&bytes, &grande};
    for (const std::string* conteudo : conteudos) {
        FILE* f = platAbrirArquivo(em("dados.bin").c_str(), "wb");
        ASSERT_NE(f, nullptr);
        fwrite(conteudo->data(), 1, conteudo->size(), f);
        fclose(f);
        PlatArquivoLido lido = platLerArquivoInteiro(em("dados.bin").c_str(), INT64_MAX, 0);
        ASSERT_NE(lido.dados, nullptr);
        EXPECT_EQ(lido.tamanho, conteudo->size());
        EXPECT_TRUE(std::string(lido.dados, lido.tamanho) == *conteudo);
        EXPECT_EQ(lido.dados[lido.tamanho], '\0');
        platFree(lido.dados);
    }
    escrever("vazio.bin", "");
    ASSERT_EQ(platCriarPasta(em("pasta").c_str()), 0);
    struct Caso {
        const char* nome;
        int64_t maximo;
        int opcoes;
        int falha, erro;
    } casos[] = {
        {"falta.bin", INT64_MAX, 0, PLAT_LEITURA_ABRIR, ENOENT},
        {"pasta", INT64_MAX, 0, PLAT_LEITURA_ABRIR, EISDIR},
        {"vazio.bin", INT64_MAX, PLAT_LER_VAZIO_FALHA, PLAT_LEITURA_VAZIO, 0},
        {"dados.bin", 1024, 0, PLAT_LEITURA_GRANDE, EFBIG},
        {"vazio.bin", 0, 0, PLAT_LEITURA_OK, 0},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        PlatArquivoLido lido = platLerArquivoInteiro(em(c.nome).c_str(), c.maximo, c.opcoes);
        EXPECT_EQ(lido.falha, c.falha);
        EXPECT_EQ(lido.erro, c.erro);
        EXPECT_EQ(lido.dados == nullptr, c.falha != PLAT_LEITURA_OK);
        if (lido.dados) platFree(lido.dados);
    }
}

TEST_F(ArquivosWin32, TextoAcrescentadoTerminaAsLinhasComoOWindows) {
    escrever("log", "um\n", "a");
    escrever("log", "dois\n", "a");
    FILE* f = platAbrirArquivo(em("log").c_str(), "rb");
    ASSERT_NE(f, nullptr);
    char lido[32] = {};
    size_t n = fread(lido, 1, sizeof lido - 1, f);
    fclose(f);
    EXPECT_EQ(std::string(lido, n), "um\r\ndois\r\n");
}

TEST(CaminhosWin32, OProprioProgramaECaminhosAbsolutos) {
    char caminho[MAX_PATH];
    size_t n = platCaminhoDoPrograma(caminho, sizeof caminho);
    ASSERT_GT(n, 0u);
    EXPECT_EQ(strlen(caminho), n);
    std::string s(caminho);
    EXPECT_EQ(s.substr(s.size() - strlen("testes_plataforma_win32.exe")), "testes_plataforma_win32.exe");
    EXPECT_EQ(platCaminhoAbsoluto(caminho), 1);
    // Too small a buffer gives nothing rather than a cut path.
    char pequeno[4] = "xyz";
    EXPECT_EQ(platCaminhoDoPrograma(pequeno, sizeof pequeno), 0u);
    EXPECT_STREQ(pequeno, "");

    struct Caso {
        const char* caminho;
        int absoluto;
    } casos[] = {
        {"C:\\PDV\\vexdiagnose.json", 1}, {"z:/tmp/x", 1}, {"\\\\servidor\\pasta\\a", 1}, {"\\raiz", 1},
        {"/raiz", 1}, {"C:relativo", 0}, {"relativo\\a.json", 0}, {"a.json", 0}, {"", 0}, {nullptr, 0},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.caminho ? c.caminho : "(null)");
        EXPECT_EQ(platCaminhoAbsoluto(c.caminho), c.absoluto);
    }
    char nativo[8];
    platCaminhoNativo("logs\\vexdiagnose.log", nativo, sizeof nativo);
    EXPECT_STREQ(nativo, "logs\\ve");  // as given, cut at the capacity
}

TEST(TextoWin32, PaginaDeCodigoAnsi) {
    if (GetACP() != 1252) GTEST_SKIP() << "the cases are Windows-1252 texts; this machine's ANSI code page is " << GetACP();
    struct Caso {
        const char* texto;
        size_t capacidade;
        int esperado;
        std::vector<uint16_t> unidades;
    } casos[] = {
        {"Ativo", 16, 5, {'A', 't', 'i', 'v', 'o', 0}},
        {"S\xe3o", 16, 3, {'S', 0xE3, 'o', 0}},
        {"\x80", 4, 1, {0x20AC, 0}},  // the euro sign of the code page
        {"", 1, 0, {0}},
        {"abcdef", 4, -1, {}},  // does not fit
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.texto);
        std::vector<uint16_t> saida(c.capacidade, 0xFFFF);
        EXPECT_EQ(platNarrowParaUtf16(c.texto, saida.data(), c.capacidade), c.esperado);
        EXPECT_TRUE(std::equal(c.unidades.begin(), c.unidades.end(), saida.begin()));
    }
    uint16_t saida[4];
    EXPECT_EQ(platNarrowParaUtf16(nullptr, saida, 4), -1);
    EXPECT_EQ(platNarrowParaUtf16("a", saida, 0), -1);
}

// A loopback address of the test's own, as the other suites on this machine run too.
std::string loopbackAleatorio() {
    std::random_device aleatorio;
    std::uniform_int_distribution<int> byte(2, 254);
    return "127." + std::to_string(byte(aleatorio)) + "." + std::to_string(byte(aleatorio)) + "." +
           std::to_string(byte(aleatorio));
}

TEST(SocketsWin32, DatagramaChegaAoDestinoEErrosSaoDoWinsock) {
    ASSERT_EQ(platSocketsIniciar(), 0);
    SOCKET escuta = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    ASSERT_NE(escuta, INVALID_SOCKET);
    std::string ip = loopbackAleatorio();
    sockaddr_in endereco = {};
    endereco.sin_family = AF_INET;
    inet_pton(AF_INET, ip.c_str(), &endereco.sin_addr);
    ASSERT_EQ(bind(escuta, (sockaddr*)&endereco, sizeof endereco), 0) << WSAGetLastError();
    int tamanhoEndereco = sizeof endereco;
    getsockname(escuta, (sockaddr*)&endereco, &tamanhoEndereco);
    DWORD limite = 5000;
    setsockopt(escuta, SOL_SOCKET, SO_RCVTIMEO, (const char*)&limite, sizeof limite);

    PlatSocket s = platSocketUdp();
    ASSERT_NE(s, PLAT_SOCKET_INVALIDO);
    const char datagrama[] = "<6>Dec 09 05:35:49 DIAGNOSE[1]: \"a\" ";
    EXPECT_EQ(platEnviarPara(s, ip.c_str(), ntohs(endereco.sin_port), datagrama, strlen(datagrama)),
              (long)strlen(datagrama));
    char recebido[128] = {};
    int n = recv(escuta, recebido, sizeof recebido, 0);
    EXPECT_EQ(std::string(recebido, n > 0 ? n : 0), datagrama);

    for (const char* invalido : {"999.1.1.1", "nao-e-ip", (const char*)nullptr}) {
        SCOPED_TRACE(invalido ? invalido : "(null)");
        EXPECT_EQ(platEnviarParaSistema(s, invalido, 3501, "x", 1), -1);
        EXPECT_EQ(platErroSocket(), WSAEINVAL);
    }
    platFecharSocket(s);
    closesocket(escuta);
    platSocketsEncerrar();
}

TEST(SocketsWin32, ResolucaoDeNomes) {
    ASSERT_EQ(platSocketsIniciar(), 0);
    char ip[64], mensagem[256];
    EXPECT_EQ(platResolverIpv4("localhost", ip, sizeof ip, mensagem, sizeof mensagem), 0);
    EXPECT_STREQ(ip, "127.0.0.1");
    EXPECT_STREQ(mensagem, "");
    EXPECT_EQ(platResolverIpv4("127.45.6.7", ip, sizeof ip, mensagem, sizeof mensagem), 0);
    EXPECT_STREQ(ip, "127.45.6.7");
    // No host, as with no collector in the settings: the system's text, on one line.
    strcpy(ip, "lixo");
    int codigo = platResolverIpv4(nullptr, ip, sizeof ip, mensagem, sizeof mensagem);
    EXPECT_EQ(codigo, WSAHOST_NOT_FOUND);
    EXPECT_STREQ(ip, "");
    EXPECT_GT(strlen(mensagem), 0u);
    EXPECT_EQ(strpbrk(mensagem, "\r\n"), nullptr);
    // A short buffer still gets a text that ends inside it.
    char curta[6];
    memset(curta, 'x', sizeof curta);
    platResolverIpv4(nullptr, ip, sizeof ip, curta, sizeof curta);
    EXPECT_LT(strlen(curta), sizeof curta);
    platSocketsEncerrar();
}

TEST(TempoWin32, HoraLocalNosDoisSentidosERelogio) {
    time_t agora = platAgora();
    struct tm local;
    ASSERT_EQ(platHoraLocal(agora, &local), 0);
    EXPECT_EQ(platMktime(&local), agora);
    int64_t antes = platRelogioMs();
    platDormirMs(100);
    int64_t depois = platRelogioMs();
    EXPECT_GE(antes, 0);
    // The tick count moves in steps of some milliseconds.
    EXPECT_GE(depois - antes, 80);
}

TEST(ThreadWin32, TrabalhadorDesligadoRodaComSeuContexto) {
    struct Contexto {
        std::atomic<int> valor{0};
        HANDLE pronto;
    } contexto;
    contexto.pronto = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    ASSERT_NE(contexto.pronto, nullptr);
    auto trabalhar = [](void* c) {
        Contexto* ctx = (Contexto*)c;
        ctx->valor.store(42);
        SetEvent(ctx->pronto);
    };
    ASSERT_EQ(platIniciarThread(trabalhar, &contexto), 0);
    ASSERT_EQ(WaitForSingleObject(contexto.pronto, 5000), WAIT_OBJECT_0);
    EXPECT_EQ(contexto.valor.load(), 42);
    CloseHandle(contexto.pronto);  // setting the event was the worker's last use of it
}

}  // namespace

// The logs kept open for the run (plat_diario.h) against the system's own calls.
#include "platform/plat_diario.h"

#include <thread>

namespace {

class DiarioWin32 : public ArquivosWin32 {
protected:
    std::string caminho;
    void SetUp() override {
        ArquivosWin32::SetUp();
        caminho = em("teste.log");
    }
    std::string bytes(const std::string& arquivo) {
        PlatArquivoLido lido = platLerArquivoInteiro(arquivo.c_str(), INT64_MAX, 0);
        std::string s = lido.dados ? std::string(lido.dados, lido.tamanho) : std::string("(ausente)");
        if (lido.dados) platFree(lido.dados);
        return s;
    }
};

TEST_F(DiarioWin32, LinhasEmCrLfEOArquivoAbertoSeLeRenomeiaERemove) {
    PlatDiario diario = PLAT_DIARIO(caminho.c_str());
    ASSERT_EQ(platAcrescentarAoDiario(&diario, "um\n", 3), 0);
    ASSERT_NE(diario.alca, -1);
    intptr_t alca = diario.alca;
    ASSERT_EQ(platAcrescentarAoDiario(&diario, "dois\ncom\ttab\n", 13), 0);
    EXPECT_EQ(diario.alca, alca) << "the log was opened again for a line";
    // Read while open, as the bundle does.
    EXPECT_EQ(bytes(caminho), "um\r\ndois\r\ncom\ttab\r\n");
    FILE* f = platAbrirArquivoProprio(caminho.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    fclose(f);
    // (A file cannot be renamed over an open log here: the system refuses it.)
    struct Caso {
        const char* nome;
        int (*fazer)(const std::string& log, const std::string& pasta);
        int erro;               // of the next line
        const char* sobONome;   // what the name holds after it; NULL: no file there
        const char* outro;      // another file and what it holds then
        const char* noOutro;
    } casos[] = {
        // Removed while open (the removal waits for our handle, or takes the name at
        // once): a new file under the name, not a line into a file nobody will read.
        {"removido", [](const std::string& log, const std::string&) { return platRemoverArquivo(log.c_str()); }, 0,
         "tres\r\n", nullptr, nullptr},
        {"renomeado",
         [](const std::string& log, const std::string& pasta) {
             return platRenomearArquivo(log.c_str(), (pasta + "\\teste.log.1").c_str());
         },
         0, "tres\r\n", "teste.log.1", "um\r\ndois\r\ncom\ttab\r\n"},
        {"renomeado e uma pasta sob o nome",
         [](const std::string& log, const std::string& pasta) {
             return platRenomearArquivo(log.c_str(), (pasta + "\\teste.log.2").c_str()) == 0
                        ? platCriarPasta(log.c_str())
                        : -1;
         },
         EISDIR, nullptr, "teste.log.2", "um\r\ndois\r\ncom\ttab\r\n"},
    };
    // Wine tells no pending removal (FileStandardInfo's DeletePending is always false)
    // and keeps the name until the last handle goes: there a removed log cannot be told
    // from one that is still there.
    bool sobWine = GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr;
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        if (sobWine && strcmp(c.nome, "removido") == 0) continue;
        ASSERT_EQ(c.fazer(caminho, pasta), 0);
        EXPECT_EQ(platAcrescentarAoDiario(&diario, "tres\n", 5), c.erro);
        if (c.sobONome) {
            EXPECT_EQ(bytes(caminho), c.sobONome);
        } else {
            EXPECT_NE(platTipoDeEntrada(caminho.c_str()), PLAT_ENTRADA_ARQUIVO);
        }
        if (c.outro) {
            EXPECT_EQ(bytes(em(c.outro)), c.noOutro);
        }
        // The next case starts from a log of three lines again.
        platFecharDiario(&diario);
        if (platEhPasta(caminho.c_str())) RemoveDirectoryA(caminho.c_str());
        else platRemoverArquivo(caminho.c_str());
        ASSERT_EQ(platAcrescentarAoDiario(&diario, "um\ndois\ncom\ttab\n", 16), 0);
    }
    platFecharDiario(&diario);
}

TEST_F(DiarioWin32, LinhasDeThreadsChegamInteiras) {
    PlatDiario diario = PLAT_DIARIO(caminho.c_str());
    const int THREADS = 4, LINHAS = 300;
    auto linhaDe = [](int t, int n) {
        return "t" + std::to_string(t) + " n" + std::to_string(n) + " " +
               std::string((size_t)((t * 7919 + n * 104729) % 9000), (char)('a' + t)) + "\n";
    };
    std::atomic<int> falhas{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < THREADS; t++)
        threads.emplace_back([&, t] {
            for (int i = 0; i < LINHAS; i++) {
                std::string linha = linhaDe(t, i);
                if (platAcrescentarAoDiario(&diario, linha.data(), linha.size()) != 0) falhas++;
            }
        });
    for (std::thread& t : threads) t.join();
    platFecharDiario(&diario);
    EXPECT_EQ(falhas.load(), 0);
    std::string conteudo = bytes(caminho);
    std::vector<int> proxima(THREADS, 0);
    size_t inicio = 0;
    int total = 0;
    while (inicio < conteudo.size()) {
        size_t fim = conteudo.find("\r\n", inicio);
        ASSERT_NE(fim, std::string::npos) << "the file ends cut";
        std::string linha = conteudo.substr(inicio, fim - inicio) + "\n";
        inicio = fim + 2;
        int t = -1, n = -1;
        ASSERT_EQ(sscanf(linha.c_str(), "t%d n%d ", &t, &n), 2) << linha.substr(0, 80);
        ASSERT_TRUE(t >= 0 && t < THREADS) << linha.substr(0, 80);
        // Each thread's lines whole and in its own order.
        EXPECT_EQ(n, proxima[t]);
        EXPECT_EQ(linha, linhaDe(t, n));
        proxima[t] = n + 1;
        total++;
    }
    EXPECT_EQ(total, THREADS * LINHAS);
}

// The child of the next test: logs line after line, each told on the handle it was
// given once its write came back, until it is killed.
TEST(DiarioWin32Filho, EscreveAteSerMorto) {
    static char caminho[MAX_PATH];
    DWORD n = GetEnvironmentVariableA("VEXDIAG_FILHO_DIARIO", caminho, sizeof caminho);
    if (n == 0 || n >= sizeof caminho) GTEST_SKIP() << "run only as the child of ProcessoMortoNaoPerdeLinha";
    char* barra = strrchr(caminho, '|');
    ASSERT_NE(barra, nullptr);
    *barra = '\0';
    HANDLE aviso = (HANDLE)(intptr_t)strtoll(barra + 1, nullptr, 10);
    PlatDiario diario = PLAT_DIARIO(caminho);
    for (int i = 0;; i++) {
        std::string linha = "linha " + std::to_string(i) + " " + std::string(60, 'z') + "\n";
        if (platAcrescentarAoDiario(&diario, linha.data(), linha.size()) != 0) ExitProcess(1);
        DWORD escrito = 0;
        if (!WriteFile(aviso, &i, sizeof i, &escrito, nullptr) || escrito != sizeof i) ExitProcess(2);
    }
}

TEST_F(DiarioWin32, ProcessoMortoNaoPerdeLinha) {
    SECURITY_ATTRIBUTES herdavel = {sizeof herdavel, nullptr, TRUE};
    HANDLE leitura, escrita;
    ASSERT_TRUE(CreatePipe(&leitura, &escrita, &herdavel, 0));
    SetHandleInformation(leitura, HANDLE_FLAG_INHERIT, 0);
    std::string valor = caminho + "|" + std::to_string((long long)(intptr_t)escrita);
    SetEnvironmentVariableA("VEXDIAG_FILHO_DIARIO", valor.c_str());
    wchar_t programa[MAX_PATH];
    ASSERT_GT(GetModuleFileNameW(nullptr, programa, MAX_PATH), 0u);
    std::wstring linha = L"\"" + std::wstring(programa) + L"\" --gtest_filter=DiarioWin32Filho.EscreveAteSerMorto";
    std::vector<wchar_t> comando(linha.begin(), linha.end());
    comando.push_back(0);
    STARTUPINFOW inicio = {};
    inicio.cb = sizeof inicio;
    PROCESS_INFORMATION filho = {};
    BOOL criou = CreateProcessW(programa, comando.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &inicio, &filho);
    SetEnvironmentVariableA("VEXDIAG_FILHO_DIARIO", nullptr);
    CloseHandle(escrita);
    ASSERT_TRUE(criou);
    int ultima = -1, numero;
    DWORD lido = 0;
    while (ultima < 2000 && ReadFile(leitura, &numero, sizeof numero, &lido, nullptr) && lido == sizeof numero)
        ultima = numero;
    TerminateProcess(filho.hProcess, 9);
    WaitForSingleObject(filho.hProcess, 30000);
    while (ReadFile(leitura, &numero, sizeof numero, &lido, nullptr) && lido == sizeof numero) ultima = numero;
    CloseHandle(leitura);
    CloseHandle(filho.hThread);
    CloseHandle(filho.hProcess);
    ASSERT_GE(ultima, 2000);
    std::string conteudo = bytes(caminho);
    // Every line it told of, whole and in order; at most one more it had no time to tell.
    int i = 0;
    size_t inicioLinha = 0;
    for (; inicioLinha < conteudo.size(); i++) {
        size_t fim = conteudo.find("\r\n", inicioLinha);
        ASSERT_NE(fim, std::string::npos) << "a line cut at " << i;
        ASSERT_EQ(conteudo.substr(inicioLinha, fim - inicioLinha), "linha " + std::to_string(i) + " " + std::string(60, 'z'));
        inicioLinha = fim + 2;
    }
    EXPECT_GE(i, ultima + 1);
    EXPECT_LE(i, ultima + 2);
}

}  // namespace
