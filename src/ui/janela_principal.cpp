#include "platform/plataforma.h"
#include "platform/plat_janela.h"

#include <imgui.h>

#include "ui/janela_principal.h"
#include "ui/tela_resultados.h"

static const char* const CLASSE_JANELA = "ImGui Example";
static const char* const TITULO_JANELA = "VexDiagnose";
constexpr int POSICAO_INICIAL = 100;
constexpr int LARGURA_JANELA = 810;
constexpr int ALTURA_JANELA = 635;
constexpr uint32_t COR_FUNDO = 0xFF728C99;
constexpr float LARGURA_MAIN_WINDOW = 800.0f;
constexpr float ALTURA_MAIN_WINDOW = 600.0f;
constexpr ImGuiWindowFlags FLAGS_MAIN_WINDOW =
    ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoCollapse;

// Written while the events are drained and consumed by the loop, on the main thread.
static uint32_t larguraPendente = 0;
static uint32_t alturaPendente = 0;

void registrarRedimensionamento(int minimizada, uint32_t largura, uint32_t altura) {
    // A minimised window keeps its back buffer; restoring it reports the size again.
    if (minimizada) return;
    larguraPendente = largura;
    alturaPendente = altura;
}

int tomarRedimensionamento(uint32_t* largura, uint32_t* altura) {
    if (larguraPendente == 0 || alturaPendente == 0) return 0;
    *largura = larguraPendente;
    *altura = alturaPendente;
    larguraPendente = alturaPendente = 0;
    return 1;
}

int posicaoCentrada(int tela, int janela) { return (tela - janela) / 2; }

void desenharMainWindow() {
    ImGui::SetNextWindowPos(ImVec2(0.0f, 0.0f), ImGuiCond_Always);
    ImGui::SetNextWindowSize(ImVec2(LARGURA_MAIN_WINDOW, ALTURA_MAIN_WINDOW), ImGuiCond_Always);
    ImGui::Begin("Main Window", nullptr, FLAGS_MAIN_WINDOW);
    ResultsScreen::instance().drawFrame();
    ImGui::End();
}

static void centralizar(PlatJanela* janela) {
    int esquerda, topo, direita, baixo, larguraTela, alturaTela;
    platRetanguloJanela(janela, &esquerda, &topo, &direita, &baixo);
    platTamanhoTela(&larguraTela, &alturaTela);
    platMoverJanela(janela, posicaoCentrada(larguraTela, direita - esquerda), posicaoCentrada(alturaTela, baixo - topo));
}

// Without a window the user would see nothing at all where no console is watched;
// one line on the error stream at least names the reason.
static int desistir(PlatJanela* janela) {
    fprintf(stderr, "VexDiagnose: não foi possível abrir a janela: %s\n", platMotivoFalhaJanela());
    if (janela) platDesistirDaJanela(janela);
    return 1;
}

int runMainWindow() {
    PlatJanela* janela = platCriarJanela(CLASSE_JANELA, TITULO_JANELA, POSICAO_INICIAL, POSICAO_INICIAL,
                                         LARGURA_JANELA, ALTURA_JANELA, registrarRedimensionamento);
    if (!janela) return desistir(nullptr);
    centralizar(janela);
    if (!platCriarDispositivo(janela)) return desistir(janela);
    platMostrarJanela(janela);

    ImGui::CreateContext(nullptr);
    ImGuiIO& io = ImGui::GetIO();
    io.ConfigFlags |= ImGuiConfigFlags_NavEnableKeyboard;
    io.ConfigFlags |= ImGuiConfigFlags_NavEnableGamepad;
    ImGui::StyleColorsDark(&ImGui::GetStyle());
    platIniciarBackends(janela);

    for (;;) {
        if (platDrenarEventos(janela)) break;
        // The lost-device pause: the frame is skipped and the loop starts over.
        if (!platDispositivoPronto(janela)) continue;
        uint32_t largura, altura;
        if (tomarRedimensionamento(&largura, &altura)) platRedimensionarDispositivo(janela, largura, altura);

        platNovoQuadro(janela);
        ImGui::NewFrame();
        desenharMainWindow();
        ImGui::EndFrame();
        platApresentarQuadro(janela, COR_FUNDO);
    }

    platEncerrarBackends(janela);
    ImGui::DestroyContext(nullptr);
    platDestruirJanela(janela);
    return 1;
}
