// The Windows side of the platform layer against the system itself (under Wine in the
// suite): the registry, files and folders, UTF-8 texts at the wide calls, Winsock and time.
#include "platform/plataforma.h"
#include "platform/plat_diario.h"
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
#include <thread>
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

TEST(TextoWin32, TextosEstreitosSaoUtf8EmQualquerPaginaDeCodigo) {
    // Whatever the ANSI code page: 1252 has "ã" but no "Ł", and nothing has U+1D11E.
    struct Caso {
        const char* texto;
        size_t capacidade;
        int esperado;
        std::vector<uint16_t> unidades;
    } casos[] = {
        {"Ativo", 16, 5, {'A', 't', 'i', 'v', 'o', 0}},
        {"S\xc3\xa3o", 16, 3, {'S', 0xE3, 'o', 0}},
        {"\xc5\x81ukasz", 16, 6, {0x141, 'u', 'k', 'a', 's', 'z', 0}},
        {"\xe2\x82\xac", 4, 1, {0x20AC, 0}},
        {"\xf0\x9d\x84\x9e", 4, 2, {0xD834, 0xDD1E, 0}},  // outside the BMP: a surrogate pair
        // A byte of no valid sequence is the unit of its value, as on POSIX.
        {"S\xe3o", 16, 3, {'S', 0xE3, 'o', 0}},
        // A lone surrogate in its three bytes (as a name the system lists comes back).
        {"\xed\xa0\x80x", 4, 2, {0xD800, 'x', 0}},
        {"", 1, 0, {0}},
        {"abcdef", 4, -1, {}},  // does not fit
        {"\xf0\x9d\x84\x9e", 2, -1, {}},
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

// The bundle's helpers follow the processors the process may use: its affinity mask.
TEST(ThreadWin32, NucleosSaoOsDaAfinidadeDoProcesso) {
    DWORD_PTR doProcesso = 0, doSistema = 0;
    ASSERT_TRUE(GetProcessAffinityMask(GetCurrentProcess(), &doProcesso, &doSistema));
    DWORD_PTR dois = 0;
    for (DWORD_PTR bit = 1, n = 0; bit && n < 2; bit <<= 1)
        if (doProcesso & bit) dois |= bit, n++;
    if (dois == doProcesso) GTEST_SKIP() << "fewer than 3 processors allowed";
    ASSERT_TRUE(SetProcessAffinityMask(GetCurrentProcess(), dois));
    unsigned vistos = platQuantidadeNucleos();
    SetProcessAffinityMask(GetCurrentProcess(), doProcesso);
    EXPECT_EQ(vistos, 2u);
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

// Names outside ASCII: the layer's UTF-8 paths reach the system as the same UTF-16 names,
// and what the system gives back (listings, the current folder, the environment) comes
// as UTF-8. Each name is checked with the system's own wide calls, not through the layer.
namespace {

std::string utf8(const std::wstring& largo) {
    int n = WideCharToMultiByte(CP_UTF8, 0, largo.c_str(), (int)largo.size(), nullptr, 0, nullptr, nullptr);
    std::string s((size_t)n, '\0');
    WideCharToMultiByte(CP_UTF8, 0, largo.c_str(), (int)largo.size(), &s[0], n, nullptr, nullptr);
    return s;
}

// "João" has a form in Windows-1252, "Łukasz" has none, and U+1D11E lies outside the BMP.
const wchar_t* const NOMES_FORA_DO_ASCII[] = {L"Jo\u00e3o", L"\u0141ukasz", L"\xD834\xDD1E clave"};

class NomesWin32 : public ::testing::Test {
protected:
    std::wstring raiz;  // the scratch folder, made and removed with the system's calls
    void SetUp() override {
        wchar_t temporario[MAX_PATH];
        ASSERT_GT(GetTempPathW(MAX_PATH, temporario), 0u);
        raiz = std::wstring(temporario) + L"vexdiag-nomes-" + std::to_wstring(GetCurrentProcessId());
        ASSERT_TRUE(CreateDirectoryW(raiz.c_str(), nullptr)) << GetLastError();
    }
    void TearDown() override {
        std::vector<wchar_t> duplo(raiz.begin(), raiz.end());
        duplo.push_back(0);
        duplo.push_back(0);
        SHFILEOPSTRUCTW op = {};
        op.wFunc = FO_DELETE;
        op.pFrom = duplo.data();
        op.fFlags = FOF_NO_UI;
        SHFileOperationW(&op);
    }
    static DWORD atributos(const std::wstring& caminho) { return GetFileAttributesW(caminho.c_str()); }
    static std::string conteudo(const std::wstring& caminho) {
        HANDLE h = CreateFileW(caminho.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                               nullptr, OPEN_EXISTING, 0, nullptr);
        if (h == INVALID_HANDLE_VALUE) return "(not opened)";
        char dados[256];
        DWORD lidos = 0;
        ReadFile(h, dados, sizeof dados, &lidos, nullptr);
        CloseHandle(h);
        return std::string(dados, lidos);
    }
};

TEST_F(NomesWin32, ArquivosEPastasComNomesForaDoAscii) {
    auto visitar = [](const char* nome, int ehPasta, void* contexto) {
        ((std::vector<std::pair<std::string, int>>*)contexto)->push_back({nome, ehPasta});
    };
    for (const wchar_t* nomeLargo : NOMES_FORA_DO_ASCII) {
        const std::wstring pastaL = raiz + L"\\" + nomeLargo, pdvL = pastaL + L"\\PDV 1";
        const std::wstring arquivoL = pdvL + L"\\" + nomeLargo + L".log", outroL = pdvL + L"\\" + nomeLargo + L" 2.log";
        const std::string nome = utf8(nomeLargo), pasta = utf8(pastaL), pdv = utf8(pdvL);
        const std::string arquivo = utf8(arquivoL), outro = utf8(outroL);
        SCOPED_TRACE(nome);

        EXPECT_EQ(platCriarPasta(pasta.c_str()), 0);
        EXPECT_EQ(platCriarPasta((pdv + "\\").c_str()), 0);
        EXPECT_NE(atributos(pdvL) & FILE_ATTRIBUTE_DIRECTORY, 0u) << "no folder of that UTF-16 name";
        EXPECT_EQ(platEhPasta(pdv.c_str()), 1);
        EXPECT_EQ(platTipoDeEntrada(pdv.c_str()), PLAT_ENTRADA_PASTA);

        PlatDiario diario = PLAT_DIARIO(arquivo.c_str());
        EXPECT_EQ(platAcrescentarAoDiario(&diario, "um\n", 3), 0);
        platFecharDiario(&diario);
        FILE* f = platAbrirArquivo(arquivo.c_str(), "a");
        ASSERT_NE(f, nullptr) << errno;
        fputs("dois\n", f);
        fclose(f);
        EXPECT_EQ(conteudo(arquivoL), "um\r\ndois\r\n");
        EXPECT_EQ(platExiste(arquivo.c_str()), 1);
        EXPECT_EQ(platTipoDeEntrada(arquivo.c_str()), PLAT_ENTRADA_ARQUIVO);
        PlatArquivoLido lido = platLerArquivoInteiro(arquivo.c_str(), INT64_MAX, 0);
        ASSERT_NE(lido.dados, nullptr) << lido.erro;
        EXPECT_EQ(std::string(lido.dados, lido.tamanho), "um\r\ndois\r\n");
        platFree(lido.dados);
        f = platAbrirArquivoProprio(arquivo.c_str(), "rb");
        ASSERT_NE(f, nullptr) << errno;
        EXPECT_EQ(platTamanhoArquivo(f), 10);
        fclose(f);

        // The listing gives back the names in UTF-8, each opening again as given.
        std::vector<std::pair<std::string, int>> vistos;
        EXPECT_EQ(platListarPasta(pasta.c_str(), visitar, &vistos), 0);
        EXPECT_EQ(vistos, (std::vector<std::pair<std::string, int>>{{"PDV 1", 1}}));
        vistos.clear();
        EXPECT_EQ(platListarPasta(pdv.c_str(), visitar, &vistos), 0);
        ASSERT_EQ(vistos.size(), 1u);
        EXPECT_EQ(vistos[0].first, nome + ".log");
        EXPECT_EQ(platExiste((pdv + "\\" + vistos[0].first).c_str()), 1);

        EXPECT_EQ(platRenomearArquivo(arquivo.c_str(), outro.c_str()), 0);
        EXPECT_EQ(atributos(arquivoL), INVALID_FILE_ATTRIBUTES);
        EXPECT_EQ(conteudo(outroL), "um\r\ndois\r\n");
        EXPECT_EQ(platRemoverArquivo(outro.c_str()), 0);
        EXPECT_EQ(atributos(outroL), INVALID_FILE_ATTRIBUTES);
        errno = 0;
        EXPECT_EQ(platAbrirArquivo(outro.c_str(), "rb"), nullptr);
        EXPECT_EQ(errno, ENOENT);
        char texto[64];
        platTextoDoErro(ENOENT, texto, sizeof texto);
        EXPECT_STREQ(texto, "No such file or directory");  // as the POSIX side says it
    }
}

TEST_F(NomesWin32, PastaAtualEAmbienteEmUtf8) {
    wchar_t antes[MAX_PATH];
    ASSERT_GT(GetCurrentDirectoryW(MAX_PATH, antes), 0u);
    for (const wchar_t* nomeLargo : NOMES_FORA_DO_ASCII) {
        const std::wstring pastaL = raiz + L"\\" + nomeLargo + L" PDV 1";
        SCOPED_TRACE(utf8(nomeLargo));
        ASSERT_TRUE(CreateDirectoryW(pastaL.c_str(), nullptr));
        ASSERT_TRUE(SetCurrentDirectoryW(pastaL.c_str()));
        char atual[MAX_PATH * 4];
        size_t n = platPastaAtual(atual, sizeof atual);
        EXPECT_EQ(std::string(atual), utf8(pastaL));
        EXPECT_EQ(n, utf8(pastaL).size());
        // One byte short of the final 0: nothing rather than a cut folder.
        EXPECT_EQ(platPastaAtual(atual, n), 0u);
        EXPECT_STREQ(atual, "");
        // A relative name opens in that folder.
        PlatDiario relativo = PLAT_DIARIO("relativo.txt");
        EXPECT_EQ(platAcrescentarAoDiario(&relativo, "x", 1), 0);
        platFecharDiario(&relativo);
        EXPECT_EQ(conteudo(pastaL + L"\\relativo.txt"), "x");

        ASSERT_TRUE(SetEnvironmentVariableW(L"VEXDIAGNOSE_TESTE_PASTA", pastaL.c_str()));
        const char* valor = platGetenv("VEXDIAGNOSE_TESTE_PASTA");
        ASSERT_NE(valor, nullptr);
        EXPECT_EQ(std::string(valor), utf8(pastaL));
    }
    SetCurrentDirectoryW(antes);
    SetEnvironmentVariableW(L"VEXDIAGNOSE_TESTE_PASTA", L"");
    const char* vazio = platGetenv("VEXDIAGNOSE_TESTE_PASTA");
    ASSERT_NE(vazio, nullptr);  // set, and empty
    EXPECT_STREQ(vazio, "");
    SetEnvironmentVariableW(L"VEXDIAGNOSE_TESTE_PASTA", nullptr);
    EXPECT_EQ(platGetenv("VEXDIAGNOSE_TESTE_PASTA"), nullptr);
}

// The client renames its log when it rotates it and may delete the old one, while the
// cut still reads it: the layer's open must share the writes and the delete.
TEST_F(NomesWin32, OClienteEscreveRenomeiaEApagaOLogQueSeLe) {
    const std::wstring pastaL = raiz + L"\\\u0141ukasz";
    ASSERT_TRUE(CreateDirectoryW(pastaL.c_str(), nullptr));
    const std::wstring logL = pastaL + L"\\outPutFile.log", giradoL = pastaL + L"\\outPutFile.log.1";
    HANDLE cliente = CreateFileW(logL.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(cliente, INVALID_HANDLE_VALUE);
    DWORD escritos;
    WriteFile(cliente, "linha 1\n", 8, &escritos, nullptr);
    CloseHandle(cliente);

    for (const char* modo : {"rb", "r"}) {
        SCOPED_TRACE(modo);
        FILE* lido = platAbrirArquivo(utf8(logL).c_str(), modo);
        ASSERT_NE(lido, nullptr) << errno;
        char linha[32] = {};
        ASSERT_NE(fgets(linha, sizeof linha, lido), nullptr);
        EXPECT_STREQ(linha, "linha 1\n");
        // The client appends, as it does with the log open for writing only.
        cliente = CreateFileW(logL.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
        EXPECT_NE(cliente, INVALID_HANDLE_VALUE) << "the client could not write its log: " << GetLastError();
        if (cliente != INVALID_HANDLE_VALUE) {
            WriteFile(cliente, "linha 2\n", 8, &escritos, nullptr);
            CloseHandle(cliente);
        }
        // It rotates the log and removes the old one; the read goes on.
        EXPECT_TRUE(MoveFileExW(logL.c_str(), giradoL.c_str(), MOVEFILE_REPLACE_EXISTING))
            << "rename refused: " << GetLastError();
        EXPECT_TRUE(DeleteFileW(giradoL.c_str())) << "delete refused: " << GetLastError();
        memset(linha, 0, sizeof linha);
        EXPECT_NE(fgets(linha, sizeof linha, lido), nullptr);
        EXPECT_STREQ(linha, "linha 2\n");
        fclose(lido);
        EXPECT_EQ(atributos(giradoL), INVALID_FILE_ATTRIBUTES);
        // A new log of the same name, as the client starts one.
        cliente = CreateFileW(logL.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS, 0, nullptr);
        ASSERT_NE(cliente, INVALID_HANDLE_VALUE);
        WriteFile(cliente, "linha 1\n", 8, &escritos, nullptr);
        CloseHandle(cliente);
    }
}

}  // namespace

// Local time both ways from the system's zone rules: dates before 1970 as after, and
// a TZ variable in the run time's own format changes nothing.
namespace {

// UTC seconds of a date the system's own calendar holds (years 1601 on).
int64_t segundosDoSistema(int ano, int mes, int dia, int hora, int minuto, int segundo) {
    SYSTEMTIME s = {};
    s.wYear = (WORD)ano;
    s.wMonth = (WORD)mes;
    s.wDay = (WORD)dia;
    s.wHour = (WORD)hora;
    s.wMinute = (WORD)minuto;
    s.wSecond = (WORD)segundo;
    FILETIME f;
    EXPECT_TRUE(SystemTimeToFileTime(&s, &f));
    uint64_t u = ((uint64_t)f.dwHighDateTime << 32) | f.dwLowDateTime;
    return (int64_t)(u / 10000000ull) - 11644473600ll;
}

// Minutes west of UTC of the zone's standard time in a year, as the system tells.
int64_t biasPadrao(int ano) {
    TIME_ZONE_INFORMATION tz;
    EXPECT_TRUE(GetTimeZoneInformationForYear((USHORT)ano, nullptr, &tz));
    return (int64_t)tz.Bias + tz.StandardBias;
}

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

}  // namespace

// Standard time on both sides of 1970: the system's calendar plus the zone's standard
// offset for that year. This program's time_t has 32 bits: a date beyond its ends
// gives the end, and the record comes back as the date itself.
TEST(TempoWin32, DatasAntesDe1970Convertem) {
    struct {
        int ano, mes, dia, hora, minuto, segundo;
    } casos[] = {{1969, 7, 20, 20, 17, 40}, {1969, 12, 31, 12, 0, 0}, {1950, 2, 28, 23, 59, 59},
                 {1901, 12, 15, 0, 0, 0},   {1970, 1, 1, 0, 0, 1},    {2024, 5, 17, 8, 3, 11},
                 {2024, 2, 29, 12, 30, 0},  {2038, 1, 18, 0, 0, 0}};
    for (auto& c : casos) {
        SCOPED_TRACE(std::to_string(c.ano) + "-" + std::to_string(c.mes) + "-" + std::to_string(c.dia));
        struct tm h = campos(c.ano, c.mes, c.dia, c.hora, c.minuto, c.segundo, 0);
        time_t t = platMktime(&h);
        EXPECT_EQ((int64_t)t, segundosDoSistema(c.ano, c.mes, c.dia, c.hora, c.minuto, c.segundo) + biasPadrao(c.ano) * 60);
    }
    struct {
        int ano, mes, dia;
        int64_t esperado;
    } fora[] = {{1900, 1, 1, INT32_MIN}, {1601, 1, 1, INT32_MIN}, {1000, 6, 15, INT32_MIN},
                {2040, 1, 1, INT32_MAX}, {9999, 12, 31, INT32_MAX}};
    for (auto& c : fora) {
        SCOPED_TRACE(std::to_string(c.ano));
        struct tm h = campos(c.ano, c.mes, c.dia, 12, 0, 0, 0);
        EXPECT_EQ((int64_t)platMktime(&h), c.esperado);
        EXPECT_EQ(h.tm_year + 1900, c.ano);
        EXPECT_EQ(h.tm_mon + 1, c.mes);
        EXPECT_EQ(h.tm_mday, c.dia);
    }
    // Fields out of range carry as mktime carries them, and the record comes back whole.
    struct tm carregado = campos(1969, 13, 0, 24, 0, -1, -1);
    struct tm esperado = campos(1970, 1, 1, 0, 0, 0, -1);
    EXPECT_EQ(platMktime(&carregado), platMktime(&esperado) - 1);
    EXPECT_EQ(carregado.tm_year, 69);
    EXPECT_EQ(carregado.tm_mon, 11);
    EXPECT_EQ(carregado.tm_mday, 31);
}

// Every hour of a year before 1970 and of one after: the local time the system gives
// for each instant (its own conversion with the year's rules), and back with the flag
// the local time carries.
TEST(TempoWin32, HoraLocalComoOSistemaEmCadaHora) {
    DYNAMIC_TIME_ZONE_INFORMATION zona;
    ASSERT_NE(GetDynamicTimeZoneInformation(&zona), TIME_ZONE_ID_INVALID);
    int diferencas = 0, verao = 0;
    for (int ano : {1969, 2024}) {
        TIME_ZONE_INFORMATION doAno;
        ASSERT_TRUE(GetTimeZoneInformationForYear((USHORT)ano, nullptr, &doAno));
        int64_t inicio = segundosDoSistema(ano, 1, 1, 0, 0, 0);
        for (int64_t t = inicio; t < inicio + 365 * 86400; t += 3600 + 61) {
            uint64_t u = (uint64_t)(t + 11644473600ll) * 10000000ull;
            FILETIME f = {(DWORD)u, (DWORD)(u >> 32)};
            SYSTEMTIME utc, local;
            ASSERT_TRUE(FileTimeToSystemTime(&f, &utc));
            ASSERT_TRUE(SystemTimeToTzSpecificLocalTime(&doAno, &utc, &local));
            struct tm h;
            ASSERT_EQ(platHoraLocal((time_t)t, &h), 0);
            bool igual = h.tm_year + 1900 == local.wYear && h.tm_mon + 1 == local.wMonth && h.tm_mday == local.wDay &&
                         h.tm_hour == local.wHour && h.tm_min == local.wMinute && h.tm_sec == local.wSecond &&
                         h.tm_wday == local.wDayOfWeek;
            if (!igual && diferencas++ < 5)
                ADD_FAILURE() << t << ": " << h.tm_year + 1900 << "-" << h.tm_mon + 1 << "-" << h.tm_mday << " "
                              << h.tm_hour << ":" << h.tm_min << " where the system says " << local.wYear << "-"
                              << local.wMonth << "-" << local.wDay << " " << local.wHour << ":" << local.wMinute;
            verao += h.tm_isdst;
            struct tm volta = h;
            EXPECT_EQ((int64_t)platMktime(&volta), t);
        }
    }
    EXPECT_EQ(diferencas, 0);
    printf("zone %ls: %d of the hours sampled in summer time\n", zona.TimeZoneKeyName, verao);
}

// A TZ in the run time's format, set in this process: the run time follows it, the
// layer does not.
TEST(TempoWin32, VariavelTZNaoMudaAHoraLocal) {
    const time_t instante = 1715933000;  // 2024-05-17, about 08:03 UTC
    struct tm antes, depois;
    ASSERT_EQ(platHoraLocal(instante, &antes), 0);
    struct tm fixo = campos(1969, 7, 20, 20, 17, 40, -1);
    time_t convertidoAntes = platMktime(&fixo);
    for (const wchar_t* valor : {L"TZ=EST5EDT", L"TZ=Australia/Sydney", L"TZ=GMT-11"}) {
        SCOPED_TRACE(std::string(valor, valor + wcslen(valor)));
        ASSERT_EQ(_wputenv(valor), 0);
        _tzset();
        ASSERT_EQ(platHoraLocal(instante, &depois), 0);
        EXPECT_EQ(depois.tm_hour, antes.tm_hour);
        EXPECT_EQ(depois.tm_mday, antes.tm_mday);
        EXPECT_EQ(depois.tm_isdst, antes.tm_isdst);
        fixo = campos(1969, 7, 20, 20, 17, 40, -1);
        EXPECT_EQ(platMktime(&fixo), convertidoAntes);
    }
    // The run time did take the last one (eleven hours east, no summer time).
    struct tm* doRunTime = localtime(&instante);
    ASSERT_NE(doRunTime, nullptr);
    EXPECT_EQ((doRunTime->tm_hour - (int)(instante / 3600 % 24) + 24) % 24, 11);
    _wputenv(L"TZ=");
    _tzset();
}

// The logs kept open for the run (plat_diario.h) against the system's own calls.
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

// A log with a bound turns into its old file on the line that would pass it, while the
// bundle holds both the log and the old file open for reading (every sharing): the
// line starts the new log, the old file is the full log, and each reader still reads
// what it opened. The bound counts the bytes on disk, CR LF and all.
TEST_F(DiarioWin32, GiraComOLogEOAntigoAbertosPeloPacote) {
    const std::string antigo = em("teste.log.1");
    PlatDiario diario = PLAT_DIARIO_LIMITADO(caminho.c_str(), antigo.c_str(), 12);
    escrever("teste.log.1", "de antes\r\n");
    ASSERT_EQ(platAcrescentarAoDiario(&diario, "um\ndois\n", 8), 0);  // 10 bytes on disk
    ASSERT_EQ(platAcrescentarAoDiario(&diario, "x", 1), 0);            // 11: still under the bound
    FILE* leituraDoLog = platAbrirArquivoProprio(caminho.c_str(), "rb");
    FILE* leituraDoAntigo = platAbrirArquivoProprio(antigo.c_str(), "rb");
    ASSERT_NE(leituraDoLog, nullptr);
    ASSERT_NE(leituraDoAntigo, nullptr);
    ASSERT_EQ(platAcrescentarAoDiario(&diario, "tres\n", 5), 0);
    EXPECT_EQ(bytes(caminho), "tres\r\n");
    EXPECT_EQ(bytes(antigo), "um\r\ndois\r\nx");
    char lido[64] = {};
    EXPECT_EQ(fread(lido, 1, sizeof lido - 1, leituraDoAntigo), 10u);
    EXPECT_STREQ(lido, "de antes\r\n");
    fclose(leituraDoLog);
    fclose(leituraDoAntigo);
    // At the start of a run a log at its bound turns too, its handle let go.
    ASSERT_EQ(platAcrescentarAoDiario(&diario, "quatro ..\n", 10), 0);  // 6 + 11 = 17 > 12: turned
    ASSERT_EQ(platAcrescentarAoDiario(&diario, "0\n", 2), 0);            // 11 + 3 = 14 > 12: turned
    ASSERT_EQ(platAcrescentarAoDiario(&diario, "123456789", 9), 0);       // 3 + 9 = 12: kept
    EXPECT_EQ(platLimitarDiario(&diario), 1);
    EXPECT_EQ(diario.alca, -1);
    EXPECT_EQ(bytes(antigo), "0\r\n123456789");
    EXPECT_EQ(platTipoDeEntrada(caminho.c_str()), PLAT_ENTRADA_AUSENTE);
    ASSERT_EQ(platAcrescentarAoDiario(&diario, "novo\n", 5), 0);
    EXPECT_EQ(bytes(caminho), "novo\r\n");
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
