// The results screen drawn in a UI context without any backend: frames are driven by
// hand with simulated mouse input, and what the screen drew is read back from the
// draw lists and from the library's own text capture.
#include "platform/plataforma.h"
#include "platform/plat_thread.h"

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "apoio.h"
#include "app/executor.h"
#include "app/listas.h"
#include "log/gravacao.h"
#include "log/memoria.h"
#include "resultados/causas.h"
#include "resultados/progresso.h"
#include "resultados/resultados.h"
#include "ui/janela_principal.h"
#include "ui/tela_resultados.h"

namespace {

constexpr ImU32 AZUL = 0xFFED9564;
constexpr ImU32 AZUL_SOB_MOUSE = 0xFFB48246;
constexpr ImU32 CINZA = 0xFFA9A9A9;
constexpr ImU32 PRETO = 0xFF000000;
constexpr ImU32 VERMELHO = 0xFF0000A5;
constexpr ImU32 VERDE = 0xFF00A500;

const ImVec2 FORA(-1000.0f, -1000.0f);
const std::string CABECALHO = "| Resultado | Teste | Ação | Mensagem |";

// The library's text capture ends by handing the text to the clipboard.
std::string textoCapturado;
void capturarTexto(void*, const char* texto) { textoCapturado = texto ? texto : ""; }

struct Caixa {
    float x0, y0, x1, y1;
    int vertices;
};

// What one frame left behind.
struct Quadro {
    std::string texto;  // every text the frame rendered, as the library captures it
    std::vector<ImDrawVert> vertices;
    std::vector<ImDrawVert> verticesMainWindow;

    // The captured text line by line; a table row reads "| a | b | c | d |".
    std::vector<std::string> linhas() const {
        std::vector<std::string> saida;
        size_t inicio = 0, fim;
        while ((fim = texto.find('\n', inicio)) != std::string::npos) {
            saida.push_back(texto.substr(inicio, fim - inicio));
            inicio = fim + 1;
        }
        if (inicio < texto.size()) saida.push_back(texto.substr(inicio));
        return saida;
    }

    int contar(ImU32 cor) const {
        int n = 0;
        for (const ImDrawVert& v : vertices) n += v.col == cor;
        return n;
    }
    Caixa caixa(ImU32 cor) const {
        Caixa c{1e9f, 1e9f, -1e9f, -1e9f, 0};
        for (const ImDrawVert& v : vertices) {
            if (v.col != cor) continue;
            c.x0 = std::min(c.x0, v.pos.x);
            c.y0 = std::min(c.y0, v.pos.y);
            c.x1 = std::max(c.x1, v.pos.x);
            c.y1 = std::max(c.y1, v.pos.y);
            c.vertices++;
        }
        return c;
    }
};

// A worker start held back until the test lets it go, so that the frames of a run
// in progress can be looked at; the worker itself is the screen's own.
PlatFuncaoThread trabalhoRetido = nullptr;
void* contextoRetido = nullptr;
int reterThread(void (*funcao)(void*), void* contexto) {
    trabalhoRetido = funcao;
    contextoRetido = contexto;
    return 0;
}
void soltarThread() {
    ASSERT_NE(trabalhoRetido, nullptr);
    ASSERT_EQ(platIniciarThreadDoSistema(trabalhoRetido, contextoRetido), 0);
    trabalhoRetido = nullptr;
}

class TelaSemJanela : public testing::Test {
protected:
    ResultsScreen& tela = ResultsScreen::instance();

    void SetUp() override {
        // A run started by a test fails at its first check, the same on every machine.
        unsetenv("PROGRAMFILES");
        unsetenv("PROGRAMFILES(X86)");
        unsetenv("VEXDIAGNOSE_REGISTRY");
        ImGui::CreateContext(nullptr);
        ImGuiIO& io = ImGui::GetIO();
        io.IniFilename = nullptr;
        io.SetClipboardTextFn = capturarTexto;
        io.DisplaySize = ImVec2(810.0f, 635.0f);
        io.DeltaTime = 1.0f / 60.0f;
        unsigned char* pixels;
        int largura, altura;
        io.Fonts->GetTexDataAsRGBA32(&pixels, &largura, &altura);
        ImGui::StyleColorsDark(nullptr);
        tela.running.store(false);
        tela.failed = false;
        tela.setProgramFolder("C:\\Arquivos de Programas\\Vex\\vexdiagnose.exe", true);
        // The entry's run, as the program hands it over.
        tela.setRun(executarModoInterativo, quantidadeTestesInterativo);
    }

    void TearDown() override {
        esperarFimDaRodada();
        ImGui::DestroyContext(nullptr);
    }

    void esperarFimDaRodada() {
        auto limite = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (tela.running.load() && std::chrono::steady_clock::now() < limite)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        ASSERT_FALSE(tela.running.load()) << "the run did not end in 30 s";
    }

    Quadro quadro(ImVec2 mouse = FORA, bool botaoAbaixado = false) {
        ImGuiIO& io = ImGui::GetIO();
#if IMGUI_VERSION_NUM >= 18700
        io.AddMousePosEvent(mouse.x, mouse.y);
        io.AddMouseButtonEvent(ImGuiMouseButton_Left, botaoAbaixado);
#else
        io.MousePos = mouse;
        io.MouseDown[ImGuiMouseButton_Left] = botaoAbaixado;
#endif
        Quadro q;
        ImGui::NewFrame();
        textoCapturado.clear();
        ImGui::LogToClipboard();
        desenharMainWindow();
        ImGui::LogFinish();
        q.texto = textoCapturado;
        ImGui::Render();
        ImDrawData* dados = ImGui::GetDrawData();
        for (int i = 0; i < dados->CmdListsCount; i++) {
            const ImDrawList* lista = dados->CmdLists[i];
            q.vertices.insert(q.vertices.end(), lista->VtxBuffer.begin(), lista->VtxBuffer.end());
        }
        const ImDrawList* principal = ImGui::FindWindowByName("Main Window")->DrawList;
        q.verticesMainWindow.assign(principal->VtxBuffer.begin(), principal->VtxBuffer.end());
        return q;
    }

    // Where the button goes: x 580, on the line below the results child window.
    ImVec2 cantoDoBotao() {
        const ImGuiStyle& estilo = ImGui::GetStyle();
        return ImVec2(580.0f, estilo.WindowPadding.y + 500.0f + estilo.ItemSpacing.y);
    }
    ImVec2 meioDoBotao() {
        ImVec2 c = cantoDoBotao();
        return ImVec2(c.x + 100.0f, c.y + 25.0f);
    }

    // Hovers the button, then presses and releases the left button over it; returns
    // the frame of the press.
    Quadro clicar() {
        quadro(meioDoBotao(), false);
        Quadro clique = quadro(meioDoBotao(), true);
        quadro(meioDoBotao(), false);
        return clique;
    }

    // The label's vertices as the draw list gives them for the text placed at the
    // centred point: the text size's width rounded up to a whole pixel.
    std::vector<ImDrawVert> rotuloCentrado(const char* rotulo) {
        ImFont* fonte = ImGui::GetIO().Fonts->Fonts[0];
        ImVec2 tamanho = fonte->CalcTextSizeA(fonte->FontSize, FLT_MAX, 0.0f, rotulo);
        float largura = std::ceil(tamanho.x);
        ImVec2 c = cantoDoBotao();
        ImVec2 ponto(c.x + (200.0f - largura) * 0.5f, c.y + (50.0f - tamanho.y) * 0.5f);
        ImDrawList lista(ImGui::GetDrawListSharedData());
        lista._ResetForNewFrame();
        lista.PushTextureID(ImGui::GetIO().Fonts->TexID);
        lista.PushClipRect(ImVec2(0, 0), ImVec2(4096, 4096));
        lista.AddText(fonte, fonte->FontSize, ponto, PRETO, rotulo);
        return std::vector<ImDrawVert>(lista.VtxBuffer.begin(), lista.VtxBuffer.end());
    }

    static std::vector<ImDrawVert> daCor(const std::vector<ImDrawVert>& vertices, ImU32 cor) {
        std::vector<ImDrawVert> saida;
        for (const ImDrawVert& v : vertices)
            if (v.col == cor) saida.push_back(v);
        return saida;
    }

    static void guardar(int32_t indiceTeste, int32_t indiceAcao, int32_t resultado, int32_t falhou,
                        int32_t indiceMensagem) {
        TestResultInfo* info = criarTestResultInfo(indiceTeste, indiceAcao, resultado, mallocString("m"));
        ASSERT_NE(info, nullptr);
        info->falhou = falhou;
        info->indiceMensagem = indiceMensagem;
        addTestResultInfoToGlobalArray(info);
    }
    // A failed check's result with the likely cause it named.
    static void guardarComCausa(int32_t indiceTeste, int32_t indiceAcao, const char* codigo, const char* texto) {
        guardar(indiceTeste, indiceAcao, RESULT_INVALID, 1, indiceTeste);
        TestResultInfo* info = globalTestResultInfoArray[globalTestResultInfoArrayCount - 1];
        info->causa = codigo;
        info->textoCausa = texto ? mallocString(texto) : nullptr;
    }
};

void esperarCaixaDoBotao(const Caixa& c, ImVec2 canto) {
    // The filled shape's inner edge sits half a pixel inside its rectangle.
    EXPECT_NEAR(c.x0, canto.x, 1.0f);
    EXPECT_NEAR(c.y0, canto.y, 1.0f);
    EXPECT_NEAR(c.x1, canto.x + 200.0f, 1.0f);
    EXPECT_NEAR(c.y1, canto.y + 50.0f, 1.0f);
}

TEST_F(TelaSemJanela, BotaoTemACorEORotuloDeCadaEstado) {
    struct Caso {
        const char* estado;
        ImU32 cor;
        const char* rotulo;
    };
    const Caso casos[] = {
        {"idle", AZUL, "INICIAR TESTES"},
        {"hovered", AZUL_SOB_MOUSE, "INICIAR TESTES"},
        {"click frame", CINZA, "INICIAR TESTES"},
        {"running", CINZA, "EXECUTANDO TESTES..."},
    };
    const ImU32 cores[] = {AZUL, AZUL_SOB_MOUSE, CINZA};
    for (const Caso& caso : casos) {
        SCOPED_TRACE(caso.estado);
        esperarFimDaRodada();
        quadro();
        Quadro q;
        std::string estado = caso.estado;
        if (estado == "idle") {
            q = quadro();
        } else if (estado == "hovered") {
            quadro(meioDoBotao());
            q = quadro(meioDoBotao());
        } else if (estado == "click frame") {
            q = clicar();
        } else {
            platChamadas.iniciarThread = reterThread;
            clicar();
            q = quadro(meioDoBotao());
            restaurarChamadas();
            soltarThread();
        }
        for (ImU32 cor : cores) {
            if (cor == caso.cor) esperarCaixaDoBotao(q.caixa(cor), cantoDoBotao());
            else EXPECT_EQ(q.contar(cor), 0) << std::hex << cor;
        }
        std::vector<ImDrawVert> esperado = rotuloCentrado(caso.rotulo);
        std::vector<ImDrawVert> desenhado = daCor(q.verticesMainWindow, PRETO);
        ASSERT_EQ(desenhado.size(), esperado.size());
        for (size_t i = 0; i < esperado.size(); i++) {
            EXPECT_FLOAT_EQ(desenhado[i].pos.x, esperado[i].pos.x) << i;
            EXPECT_FLOAT_EQ(desenhado[i].pos.y, esperado[i].pos.y) << i;
        }
    }
}

TEST_F(TelaSemJanela, MainWindowOcupaOCantoComTamanhoFixo) {
    quadro();
    ImGuiWindow* janela = ImGui::FindWindowByName("Main Window");
    ASSERT_NE(janela, nullptr);
    EXPECT_EQ(janela->Pos.x, 0.0f);
    EXPECT_EQ(janela->Pos.y, 0.0f);
    EXPECT_EQ(janela->Size.x, 800.0f);
    EXPECT_EQ(janela->Size.y, 600.0f);
    EXPECT_EQ(janela->Flags & 0xFF, 0x27);
}

TEST_F(TelaSemJanela, LinhasVermelhasEVerdesEOAvisoDeFalha) {
    quadro();
    Quadro vazio = quadro();
    EXPECT_EQ(vazio.contar(VERMELHO) + vazio.contar(VERDE), 0);
    EXPECT_EQ(vazio.linhas(), std::vector<std::string>{CABECALHO});
    EXPECT_FALSE(tela.failed);

    guardar(TESTE_CHK_TLS, ACAO_FILES, RESULT_VALID, 0, INDICE_MENSAGEM_VALIDO);
    guardar(TESTE_CHK_TLS, ACAO_REG_KEY, RESULT_VALID, 0, INDICE_MENSAGEM_VALIDO);
    // Only falhou 1 is a failure; any other value is drawn as passed.
    guardar(TESTE_CHK_TLS, ACAO_STT, 2, 2, INDICE_MENSAGEM_VALIDO);
    guardar(TESTE_CHK_CFG, ACAO_PSK, RESULT_UNEXPECTED_VALUE, 1, TESTE_CHK_CFG);

    // The rows are drawn before the message, so the frame that draws the failed row
    // already shows it.
    Quadro q = quadro();
    EXPECT_TRUE(tela.failed);
    EXPECT_EQ(q.contar(VERDE), 3 * 4);
    EXPECT_EQ(q.contar(VERMELHO), 1 * 4);
    Caixa vermelha = q.caixa(VERMELHO);
    Caixa verde = q.caixa(VERDE);
    EXPECT_GT(vermelha.y0, verde.y1 - 1.0f) << "the failed row is the last one";
    EXPECT_NEAR(vermelha.x0, verde.x0, 0.5f) << "both colour the first column";
    EXPECT_EQ(q.linhas(), (std::vector<std::string>{
                             CABECALHO,
                             "|   8 | chk_tls | files | VALIDO |",
                             "|   8 | chk_tls | reg_key | VALIDO |",
                             "|   2 | chk_tls | stt | VALIDO |",
                             std::string("|   5 | chk_cfg | psk | ") + mensagensUsuario[TESTE_CHK_CFG] + " |",
                             "FALHA NOS TESTES.",
                             "FOI GERADO UM PONTO ZIP CONTENDO OS LOGS PARA ANEXO NO CHAMADO ",
                             "C:\\Arquivos de Programas\\Vex ",
                         }));
    // Beside the message the button keeps its place.
    esperarCaixaDoBotao(q.caixa(AZUL), cantoDoBotao());
}

TEST_F(TelaSemJanela, SoAsLinhasAprovadasNaoAcendemOAviso) {
    guardar(TESTE_CHK_TLS, ACAO_FILES, RESULT_VALID, 0, INDICE_MENSAGEM_VALIDO);
    quadro();
    Quadro q = quadro();
    EXPECT_FALSE(tela.failed);
    EXPECT_EQ(q.contar(VERDE), 4);
    EXPECT_EQ(q.texto.find("FALHA NOS TESTES."), std::string::npos);
}

TEST_F(TelaSemJanela, DuranteARodadaSoOCabecalho) {
    guardar(TESTE_CHK_TLS, ACAO_FILES, RESULT_VALID, 0, INDICE_MENSAGEM_VALIDO);
    guardar(TESTE_CHK_TLS, ACAO_REG_KEY, RESULT_FAILED, 1, TESTE_CHK_TLS);
    tela.running.store(true);
    quadro();
    Quadro q = quadro();
    EXPECT_EQ(q.contar(VERMELHO) + q.contar(VERDE), 0);
    EXPECT_EQ(q.linhas(), std::vector<std::string>{CABECALHO});
    EXPECT_FALSE(tela.failed);
    tela.running.store(false);
    // All rows come back on the first frame after the run.
    q = quadro();
    EXPECT_EQ(q.contar(VERDE), 4);
    EXPECT_EQ(q.contar(VERMELHO), 4);
    EXPECT_TRUE(tela.failed);
}

TEST_F(TelaSemJanela, CliqueDuranteARodadaEIgnorado) {
    guardar(TESTE_CHK_TLS, ACAO_FILES, RESULT_VALID, 0, INDICE_MENSAGEM_VALIDO);
    TestResultInfo* antes = globalTestResultInfoArray[0];
    tela.running.store(true);
    quadro();
    clicar();
    EXPECT_TRUE(tela.running.load());
    EXPECT_EQ(globalTestResultInfoArrayCount, 1);
    EXPECT_EQ(globalTestResultInfoArray[0], antes);
    EXPECT_EQ(contarNoLogDados("button click"), 0);
    tela.running.store(false);
}

TEST_F(TelaSemJanela, CliqueDepoisDaRodadaLiberaOsResultadosAnteriores) {
    guardar(TESTE_CHK_CFG, ACAO_PSK, RESULT_UNEXPECTED_VALUE, 1, TESTE_CHK_CFG);
    quadro();
    ASSERT_EQ(quadro().linhas().back(), "C:\\Arquivos de Programas\\Vex ");

    platChamadas.iniciarThread = reterThread;
    clicar();
    EXPECT_TRUE(tela.running.load());
    EXPECT_FALSE(tela.failed);
    EXPECT_EQ(globalTestResultInfoArrayCount, 0);
    EXPECT_EQ(globalStructDeResultadoValidacaoArrayCount, 0);
    // While the run goes on: the header alone, no message, the grey running button.
    Quadro durante = quadro(meioDoBotao());
    EXPECT_EQ(durante.linhas(), std::vector<std::string>{CABECALHO});
    esperarCaixaDoBotao(durante.caixa(CINZA), cantoDoBotao());
    EXPECT_EQ(contarNoLogDados("[INFO] button() - Linha 126 # button click\n"), 1);

    soltarThread();
    esperarFimDaRodada();
    // The new run stopped at its first check, the program files, which failed here.
    ASSERT_EQ(globalTestResultInfoArrayCount, 1);
    EXPECT_STREQ(globalTestResultInfoArray[0]->nomeAcao, "files");
    EXPECT_EQ(globalTestResultInfoArray[0]->falhou, 1);
    Quadro depois = quadro();
    EXPECT_EQ(depois.contar(VERMELHO), 4);
    std::vector<std::string> linhas = depois.linhas();
    ASSERT_GE(linhas.size(), 2u);
    EXPECT_EQ(linhas[1].rfind("|   ", 0), 0u) << linhas[1];
    EXPECT_NE(linhas[1].find(" | chk_tls | files | " + std::string(mensagensUsuario[TESTE_CHK_TLS]) + " |"),
              std::string::npos)
        << linhas[1];
    // Under the message, the likely cause the check named.
    ASSERT_NE(globalTestResultInfoArray[0]->textoCausa, nullptr);
    EXPECT_EQ(linhas[linhas.size() - 2], "C:\\Arquivos de Programas\\Vex ");
    EXPECT_EQ(linhas.back(), std::string("Causa provável: ") + globalTestResultInfoArray[0]->textoCausa);
    EXPECT_TRUE(tela.failed);
}

// A run of the test's own, as the entry could hand another: where it ran.
std::atomic<int> rodadasDoTeste{0};
std::atomic<bool> rodouForaDaPrincipal{false};
std::thread::id threadPrincipal;
void rodadaDoTeste() {
    rodadasDoTeste++;
    rodouForaDaPrincipal = std::this_thread::get_id() != threadPrincipal;
}

TEST_F(TelaSemJanela, CliqueRodaARodadaEntregueEContaSeusChecks) {
    // The screen runs what it was handed, on the worker, and counts that run's checks
    // in the progress line.
    tela.setRun(rodadaDoTeste, 3);
    rodadasDoTeste = 0;
    rodouForaDaPrincipal = false;
    threadPrincipal = std::this_thread::get_id();
    platChamadas.iniciarThread = reterThread;
    clicar();
    restaurarChamadas();
    EXPECT_EQ(rodadasDoTeste.load(), 0) << "the run waits for its worker";
    publicarProgresso(2, TESTE_CHK_WS, ACAO_POSTWS);
    EXPECT_EQ(quadro().linhas(), (std::vector<std::string>{CABECALHO, "Executando 2 de 3: chk_ws postws"}));
    publicarProgresso(4, TESTE_CHK_WS, ACAO_POSTWS);
    EXPECT_EQ(quadro().linhas(), std::vector<std::string>{CABECALHO}) << "past the handed run's checks";
    soltarThread();
    esperarFimDaRodada();
    EXPECT_EQ(rodadasDoTeste.load(), 1);
    EXPECT_TRUE(rodouForaDaPrincipal.load());
    EXPECT_EQ(globalTestResultInfoArrayCount, 0) << "nothing but the handed run ran";
    limparProgresso();
}

TEST(ProgressoDaRodada, OsTresValoresNumaPalavra) {
    struct Caso {
        ProgressoDaRodada progresso;
        uint32_t palavra;
        ProgressoDaRodada lido;
    };
    const Caso casos[] = {
        {{0, 0, 0}, 0x000000u, {0, 0, 0}},
        {{1, TESTE_CHK_TLS, ACAO_FILES}, 0x010102u, {1, TESTE_CHK_TLS, ACAO_FILES}},
        {{4, TESTE_CHK_WS, ACAO_POSTWS}, 0x040205u, {4, TESTE_CHK_WS, ACAO_POSTWS}},
        {{14, TESTE_UPD_TLS, ACAO_HTML_CHECK}, 0x0E050Du, {14, TESTE_UPD_TLS, ACAO_HTML_CHECK}},
        {{255, 255, 255}, 0xFFFFFFu, {255, 255, 255}},
        // Only each low byte is kept: no value spills into its neighbour.
        {{0x103, 0x1FF, -1}, 0x03FFFFu, {3, 255, 255}},
        {{0, 0x100, 0x102}, 0x000002u, {0, 0, 2}},
    };
    for (const Caso& caso : casos) {
        SCOPED_TRACE(testing::Message() << caso.progresso.posicao << " " << caso.progresso.indiceTeste << " "
                                        << caso.progresso.indiceAcao);
        EXPECT_EQ(empacotarProgresso(caso.progresso), caso.palavra);
        ProgressoDaRodada lido = desempacotarProgresso(caso.palavra);
        EXPECT_EQ(lido.posicao, caso.lido.posicao);
        EXPECT_EQ(lido.indiceTeste, caso.lido.indiceTeste);
        EXPECT_EQ(lido.indiceAcao, caso.lido.indiceAcao);
        publicarProgresso(caso.progresso.posicao, caso.progresso.indiceTeste, caso.progresso.indiceAcao);
        EXPECT_EQ(empacotarProgresso(lerProgresso()), caso.palavra);
    }
    limparProgresso();
    EXPECT_EQ(empacotarProgresso(lerProgresso()), 0u);
}

TEST(ProgressoDaRodada, LeitorNuncaMisturaDuasPublicacoes) {
    // One thread publishes two progresses in turn; every read of the other thread is one
    // of the two, never a position of one with names of the other. Both threads yield now
    // and then, so that on one core as on many the reader sees each value many times: the
    // loop ends when it has, whatever the scheduler does.
    const uint32_t a = empacotarProgresso({1, TESTE_CHK_TLS, ACAO_FILES});
    const uint32_t b = empacotarProgresso({14, TESTE_UPD_TLS, ACAO_HTML_CHECK});
    publicarProgresso(1, TESTE_CHK_TLS, ACAO_FILES);
    std::atomic<bool> parar{false};
    std::thread escritor([&] {
        for (unsigned i = 0; !parar.load(); i++) {
            // Each value is sometimes the one left when the writer gives way.
            publicarProgresso(14, TESTE_UPD_TLS, ACAO_HTML_CHECK);
            if (i % 64 == 31) std::this_thread::yield();
            publicarProgresso(1, TESTE_CHK_TLS, ACAO_FILES);
            if (i % 64 == 63) std::this_thread::yield();
        }
    });
    int misturadas = 0, vistasA = 0, vistasB = 0;
    for (int i = 0; i < 2000000 || vistasA < 1000 || vistasB < 1000; i++) {
        uint32_t lido = empacotarProgresso(lerProgresso());
        misturadas += lido != a && lido != b;
        vistasA += lido == a;
        vistasB += lido == b;
        if (i % 1000 == 999) std::this_thread::yield();
    }
    parar.store(true);
    escritor.join();
    EXPECT_EQ(misturadas, 0);
    limparProgresso();
}

// The screen's notice area, under the table, in each state: what each frame draws there.
TEST_F(TelaSemJanela, AvisoSobATabelaEmCadaEstado) {
    const std::string pasta = "C:\\Arquivos de Programas\\Vex ";
    const std::vector<std::string> falha = {"FALHA NOS TESTES.",
                                            "FOI GERADO UM PONTO ZIP CONTENDO OS LOGS PARA ANEXO NO CHAMADO ", pasta};
    const char* causaHtml = "a página recebida difere da esperada a partir do byte 12";
    struct Caso {
        const char* nome;
        std::function<void()> preparar;
        bool rodando;
        ProgressoDaRodada progresso;
        std::vector<std::string> aviso;  // the lines after the table's
    };
    const Caso casos[] = {
        // Where the last run ended is no news once it is over.
        {"idle, nothing stored", [] {}, false, {4, TESTE_CHK_WS, ACAO_POSTWS}, {}},
        {"running: where the run is", [] {}, true, {4, TESTE_CHK_WS, ACAO_POSTWS},
         {"Executando 4 de 14: chk_ws postws"}},
        {"running, the first check", [] {}, true, {1, TESTE_CHK_TLS, ACAO_FILES},
         {"Executando 1 de 14: chk_tls files"}},
        {"running, the last check", [] {}, true, {14, TESTE_UPD_TLS, ACAO_HTML_CHECK},
         {"Executando 14 de 14: upd_tls html_check"}},
        {"running, nothing published yet", [] {}, true, {0, 0, 0}, {}},
        {"running, a position past the list", [] {}, true, {15, TESTE_CHK_TLS, ACAO_FILES}, {}},
        {"running, a check name past its table", [] {}, true, {2, 8, ACAO_FILES}, {}},
        {"running, an action name past its table", [] {}, true, {2, TESTE_CHK_TLS, 14}, {}},
        {"all passed", [] {
             guardar(TESTE_CHK_TLS, ACAO_FILES, RESULT_VALID, 0, INDICE_MENSAGEM_VALIDO);
             guardar(TESTE_UPD_TLS, ACAO_HTML_CHECK, RESULT_VALID, 0, INDICE_MENSAGEM_VALIDO);
         }, false, {14, TESTE_UPD_TLS, ACAO_HTML_CHECK}, {"Todos os testes passaram."}},
        {"failed, with its cause", [&] {
             guardar(TESTE_CHK_TLS, ACAO_FILES, RESULT_VALID, 0, INDICE_MENSAGEM_VALIDO);
             guardarComCausa(TESTE_UPD_TLS, ACAO_HTML_CHECK, CAUSA_PAGINA_ALTERADA, causaHtml);
         }, false, {14, TESTE_UPD_TLS, ACAO_HTML_CHECK},
         {falha[0], falha[1], falha[2], std::string("Causa provável: ") + causaHtml}},
        {"failed, no cause named", [] { guardarComCausa(TESTE_CHK_TLS, ACAO_FILES, nullptr, nullptr); }, false,
         {1, TESTE_CHK_TLS, ACAO_FILES}, falha},
        {"failed, an empty cause", [] { guardarComCausa(TESTE_CHK_TLS, ACAO_FILES, CAUSA_ERRO_INTERNO, ""); },
         false, {1, TESTE_CHK_TLS, ACAO_FILES}, falha},
        // A rate check records one row per server: a failed server may be followed by a
        // passed one, and the run goes on. The cause is the last failed row's.
        {"failed, then passed rows", [] {
             guardarComCausa(TESTE_SRV_TLS, ACAO_8H, CAUSA_CONEXOES_FALHANDO, "primeira");
             guardarComCausa(TESTE_SRV_TLS, ACAO_8H, CAUSA_CONEXOES_FALHANDO, "segunda");
             guardar(TESTE_SRV_TLS, ACAO_8H, 100, 0, INDICE_MENSAGEM_VALIDO);
             guardar(TESTE_UPD_TLS, ACAO_HTML_CHECK, RESULT_VALID, 0, INDICE_MENSAGEM_VALIDO);
         }, false, {14, TESTE_UPD_TLS, ACAO_HTML_CHECK},
         {falha[0], falha[1], falha[2], "Causa provável: segunda"}},
    };
    for (const Caso& caso : casos) {
        SCOPED_TRACE(caso.nome);
        limparArraysGlobais();
        tela.failed = false;
        caso.preparar();
        publicarProgresso(caso.progresso.posicao, caso.progresso.indiceTeste, caso.progresso.indiceAcao);
        // While a run goes on the store is the worker's, here half written: a screen
        // that read it would fall on the empty slot.
        int guardados = globalTestResultInfoArrayCount;
        if (caso.rodando) {
            globalTestResultInfoArray[globalTestResultInfoArrayCount++] = nullptr;
            tela.running.store(true);
        }
        quadro();
        Quadro q = quadro();
        tela.running.store(false);
        globalTestResultInfoArrayCount = guardados;
        std::vector<std::string> linhas = q.linhas();
        size_t tabela = caso.rodando ? 1 : 1 + (size_t)guardados;
        ASSERT_GE(linhas.size(), tabela);
        EXPECT_EQ(std::vector<std::string>(linhas.begin() + tabela, linhas.end()), caso.aviso);
        // The notice, whichever, sits left of the button, which keeps its place.
        ImU32 corDoBotao = caso.rodando ? CINZA : AZUL;
        esperarCaixaDoBotao(q.caixa(corDoBotao), cantoDoBotao());
        EXPECT_FALSE(ImGui::FindWindowByName("Main Window")->ScrollbarY) << "the window itself never scrolls";
    }
    limparProgresso();
}

TEST_F(TelaSemJanela, AvisoDeFalhaGanhaALinhaDoQueNaoFoiGravado) {
    // A real fault: a plain file where the logs folder should be.
    ASSERT_EQ(rmdir("logs"), 0);
    escreverArquivo("logs", "não é uma pasta\n");
    ASSERT_EQ(verificarPastaDeLogs(), 0);
    guardarComCausa(TESTE_CHK_TLS, ACAO_FILES, nullptr, nullptr);
    quadro();
    std::vector<std::string> linhas = quadro().linhas();
    ASSERT_EQ(linhas.size(), 6u);
    // The notice's own three lines stay as they were; the added line follows them.
    EXPECT_EQ(std::vector<std::string>(linhas.begin() + 2, linhas.begin() + 5),
              (std::vector<std::string>{"FALHA NOS TESTES.",
                                        "FOI GERADO UM PONTO ZIP CONTENDO OS LOGS PARA ANEXO NO CHAMADO ",
                                        "C:\\Arquivos de Programas\\Vex "}));
    EXPECT_EQ(linhas[5], "ATENÇÃO: A PASTA DE LOGS " + pastaDoTeste() + "/logs NÃO ACEITA GRAVAÇÃO (é um arquivo, não uma pasta).");
    // Wrapped left of the button: no glyph of it reaches the button's column.
    esperarCaixaDoBotao(quadro().caixa(AZUL), cantoDoBotao());
    // A new round forgets it: the notice is the plain one again.
    comecarExecucaoDeGravacao();
    linhas = quadro().linhas();
    EXPECT_EQ(linhas.size(), 5u);
}

TEST_F(TelaSemJanela, CausaQuebraAEsquerdaDoBotao) {
    // Wrapped left of the button, three lines above the window's bottom; what does not
    // fit there scrolls inside its own area, and the window keeps its layout.
    struct Caso {
        int palavras;  // "palavraNN", nine characters and a space each, after the prefix
        size_t linhas;
        bool rola;
    };
    // Eighty characters to a line (seventy-eight beside a scrollbar): the prefix and six
    // words fit on one.
    const Caso casos[] = {{1, 1, false}, {6, 1, false}, {7, 2, false}, {20, 3, false}, {30, 5, true}, {90, 13, true}};
    for (const Caso& caso : casos) {
        SCOPED_TRACE(caso.palavras);
        std::string causa;
        for (int i = 10; i < 10 + caso.palavras; i++) causa += (causa.empty() ? "palavra" : " palavra") + std::to_string(i);
        limparArraysGlobais();
        guardarComCausa(TESTE_CHK_TLS, ACAO_REG_KEY, CAUSA_VALORES_AUSENTES, causa.c_str());
        quadro();
        Quadro q = quadro();
        const ImGuiStyle& estilo = ImGui::GetStyle();
        ImGuiWindow* principal = ImGui::FindWindowByName("Main Window");
        ImGuiWindow* area = nullptr;
        for (ImGuiWindow* janela : ImGui::GetCurrentContext()->Windows)
            if (janela->ParentWindow == principal && std::string(janela->Name).find("/Causa") != std::string::npos)
                area = janela;
        ASSERT_NE(area, nullptr);
        // Right under the three lines of the message, which start level with the button.
        EXPECT_EQ(area->Pos.x, estilo.WindowPadding.x);
        EXPECT_EQ(area->Pos.y, cantoDoBotao().y + 3 * ImGui::GetTextLineHeight());
        EXPECT_LE(area->Pos.x + area->Size.x, 580.0f - estilo.ItemSpacing.x);
        EXPECT_EQ(area->Pos.y + area->Size.y, 600.0f - estilo.WindowPadding.y);
        EXPECT_EQ(area->ScrollMax.y > 0.0f, caso.rola);
        EXPECT_FALSE(principal->ScrollbarY);
        esperarCaixaDoBotao(q.caixa(AZUL), cantoDoBotao());
        // The text's glyphs in the area's own draw list (the style's white, four
        // vertices each, the first the top left): the lines they sit on, and how far
        // right they go.
        std::set<int> linhas;
        float direita = 0.0f;
        std::vector<ImDrawVert> texto = daCor(std::vector<ImDrawVert>(area->DrawList->VtxBuffer.begin(),
                                                                      area->DrawList->VtxBuffer.end()),
                                              0xFFFFFFFF);
        ASSERT_EQ(texto.size() % 4, 0u);
        for (size_t i = 0; i < texto.size(); i++) {
            direita = std::max(direita, texto[i].pos.x);
            if (i % 4 == 0) linhas.insert((int)((texto[i].pos.y - area->Pos.y) / ImGui::GetTextLineHeight()));
        }
        EXPECT_EQ(linhas.size(), caso.linhas);
        EXPECT_LE(direita, area->Pos.x + area->Size.x);
        EXPECT_EQ(q.linhas().back(), "Causa provável: " + causa);
    }
}

TEST_F(TelaSemJanela, FonteTemAsLetrasDosTextos) {
    // The screen's texts and the causes are Portuguese in UTF-8: the default font must
    // hold every accented letter they use, or the window would show its "?" for each.
    const char* textos[] = {"Causa provável: ", "Todos os testes passaram.", "Executando 1 de 14: ", "Ação",
                            "ÁÀÂÃÉÊÍÓÔÕÚÇ áàâãéêíóôõúç"};
    ImFont* fonte = ImGui::GetIO().Fonts->Fonts[0];
    for (const char* texto : textos) {
        for (const char* p = texto; *p;) {
            unsigned int c = 0;
            p += ImTextCharFromUtf8(&c, p, nullptr);
            EXPECT_NE(fonte->FindGlyphNoFallback((ImWchar)c), nullptr) << "U+" << std::hex << c << " in " << texto;
        }
    }
}

static int semThread(void (*)(void*), void*) { return EAGAIN; }

TEST_F(TelaSemJanela, SemThreadORunningVoltaAFalso) {
    guardar(TESTE_CHK_TLS, ACAO_FILES, RESULT_VALID, 0, INDICE_MENSAGEM_VALIDO);
    platChamadas.iniciarThread = semThread;
    quadro();
    clicar();
    EXPECT_FALSE(tela.running.load());
    EXPECT_FALSE(tela.failed);
    EXPECT_EQ(globalTestResultInfoArrayCount, 0);
    EXPECT_EQ(contarNoLogDados("[ERROR] button() - Linha 134 # falha ao iniciar a thread dos testes. Código de erro: " +
                               std::to_string(EAGAIN)),
              1);
    Quadro q = quadro();
    esperarCaixaDoBotao(q.caixa(AZUL), cantoDoBotao());

    // The button works again once a thread can be had.
    restaurarChamadas();
    clicar();
    esperarFimDaRodada();
    EXPECT_EQ(globalTestResultInfoArrayCount, 1);
    EXPECT_EQ(contarNoLogDados("button click"), 2);
}

TEST_F(TelaSemJanela, SemClienteSoOAvisoEmFonteDupla) {
    tela.setProgramFolder("C:\\Vex\\vexdiagnose.exe", false);
    guardar(TESTE_CHK_TLS, ACAO_FILES, RESULT_FAILED, 1, TESTE_CHK_TLS);
    quadro();
    Quadro q = clicar();
    q = quadro(meioDoBotao());
    EXPECT_EQ(ImGui::FindWindowByName("Main Window")->FontWindowScale, 2.0f);
    EXPECT_EQ(q.linhas(), (std::vector<std::string>{"ESTE PDV NÃO TEM O TLS INSTALADO",
                                                     "POR FAVOR, ENTRE EM CONTATO COM O SUPORTE TÉCNICO."}));
    for (ImU32 cor : {AZUL, AZUL_SOB_MOUSE, CINZA, VERMELHO, VERDE}) EXPECT_EQ(q.contar(cor), 0) << std::hex << cor;
    EXPECT_FALSE(tela.running.load());
    EXPECT_EQ(contarNoLogDados("button click"), 0);
    EXPECT_EQ(globalTestResultInfoArrayCount, 1);
}

TEST(SetProgramFolder, PastaAteAUltimaBarraInvertida) {
    struct Caso {
        const char* caminho;
        bool instalado;
        const char* pasta;
    };
    const Caso casos[] = {
        {"C:\\Arquivos de Programas\\Vex\\vexdiagnose.exe", true, "C:\\Arquivos de Programas\\Vex"},
        {"C:\\vexdiagnose.exe", true, "C:"},
        {"..\\bin\\vexdiagnose.exe", false, "..\\bin"},
        {"C:\\Vex\\", true, "C:\\Vex"},
        // Forward slashes are no separators here.
        {"/opt/vex/vexdiagnose", true, ""},
        {"C:\\Vex/sub/vexdiagnose.exe", true, "C:"},
        {"vexdiagnose.exe", false, ""},
        {"", true, ""},
    };
    ResultsScreen& tela = ResultsScreen::instance();
    for (const Caso& caso : casos) {
        SCOPED_TRACE(caso.caminho);
        tela.setProgramFolder(caso.caminho, caso.instalado);
        EXPECT_EQ(tela.programFolder, caso.pasta);
        EXPECT_EQ(tela.installed, caso.instalado);
    }
}

}  // namespace
