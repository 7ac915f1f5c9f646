#include "platform/plataforma.h"
#include "platform/plat_thread.h"

#include <imgui.h>

#include "log/gravacao.h"
#include "log/log.h"
#include "resultados/progresso.h"
#include "resultados/resultados.h"
#include "ui/tela_resultados.h"

constexpr float ALTURA_TABELA = 500.0f;
constexpr ImGuiTableFlags FLAGS_TABELA = ImGuiTableFlags_Borders | ImGuiTableFlags_ScrollX | ImGuiTableFlags_ScrollY;
constexpr ImU32 COR_CELULA_FALHOU = 0xFF0000A5;
constexpr ImU32 COR_CELULA_PASSOU = 0xFF00A500;

constexpr float POSICAO_BOTAO_X = 580.0f;
constexpr float LARGURA_BOTAO = 200.0f;
constexpr float ALTURA_BOTAO = 50.0f;
constexpr float ARREDONDAMENTO_BOTAO = 12.0f;
constexpr ImU32 COR_BOTAO_OCUPADO = 0xFFA9A9A9;
constexpr ImU32 COR_BOTAO_SOB_MOUSE = 0xFFB48246;
constexpr ImU32 COR_BOTAO_PARADO = 0xFFED9564;
constexpr ImU32 COR_ROTULO = 0xFF000000;

constexpr float ESCALA_AVISO = 2.0f;

static const char* const PREFIXO_CAUSA = "Causa provável: ";
static const char* const TEXTO_TUDO_PASSOU = "Todos os testes passaram.";
constexpr size_t TAMANHO_LINHA_PROGRESSO = 128;

ResultsScreen& ResultsScreen::instance() {
    static ResultsScreen* tela = new ResultsScreen();
    return *tela;
}

void ResultsScreen::setProgramFolder(std::string caminhoDoPrograma, bool instalado) {
    size_t barra = caminhoDoPrograma.rfind('\\');
    programFolder = barra == std::string::npos ? std::string() : caminhoDoPrograma.substr(0, barra);
    installed = instalado;
}

void ResultsScreen::setRun(void (*rodada)(), int quantidadeDeChecks) {
    run = rodada;
    checksInRun = quantidadeDeChecks;
}

// The line of a run in progress, "Executando N de 14: TEST ACTION"; false when the
// runner has published nothing usable yet.
static bool linhaDoProgresso(char* destino, size_t tamanho, ProgressoDaRodada progresso, int quantidadeDeChecks) {
    const int32_t quantidadeTestes = (int32_t)(sizeof nomesTestes / sizeof *nomesTestes);
    const int32_t quantidadeAcoes = (int32_t)(sizeof nomesAcoes / sizeof *nomesAcoes);
    if (progresso.posicao < 1 || progresso.posicao > quantidadeDeChecks) return false;
    if (progresso.indiceTeste >= quantidadeTestes || progresso.indiceAcao >= quantidadeAcoes) return false;
    snprintf(destino, tamanho, "Executando %d de %d: %s %s", (int)progresso.posicao, quantidadeDeChecks,
             nomesTestes[progresso.indiceTeste], nomesAcoes[progresso.indiceAcao]);
    return true;
}

// The cause of the failed check that stopped the run: the last failed result (a rate
// check's failed server may be followed by a passed one). NULL when it names none.
// Only while no run is going on.
static const char* causaDaFalha() {
    for (int i = globalTestResultInfoArrayCount - 1; i >= 0; i--) {
        const TestResultInfo* resultado = globalTestResultInfoArray[i];
        if (resultado->falhou != 1) continue;
        return resultado->textoCausa && resultado->textoCausa[0] ? resultado->textoCausa : nullptr;
    }
    return nullptr;
}

// The cause under the failure message, left of the button down to the window's bottom,
// wrapped there; a text longer than that room (three lines) scrolls.
static void desenharCausa(const char* causa) {
    float largura = POSICAO_BOTAO_X - ImGui::GetStyle().ItemSpacing.x - ImGui::GetCursorPosX();
    float altura = ImGui::GetContentRegionAvail().y;
    if (altura < ImGui::GetTextLineHeight()) altura = ImGui::GetTextLineHeight();
    ImGui::BeginChild("Causa", ImVec2(largura, altura), false, 0);
    ImGui::TextWrapped("%s%s", PREFIXO_CAUSA, causa);
    ImGui::EndChild();
}

void ResultsScreen::drawFrame() {
    if (!installed) {
        ImGui::SetWindowFontScale(ESCALA_AVISO);
        ImGui::TextWrapped("ESTE PDV NÃO TEM O TLS INSTALADO");
        ImGui::TextWrapped("POR FAVOR, ENTRE EM CONTATO COM O SUPORTE TÉCNICO.");
        return;
    }
    // Taken once, before the table: only this thread sets it to true, so a frame that
    // starts idle stays idle until the button, and the stores are this thread's to read.
    bool ocupado = running.load(std::memory_order_acquire);
    drawTable();
    if (ocupado) {
        char linha[TAMANHO_LINHA_PROGRESSO];
        if (linhaDoProgresso(linha, sizeof linha, lerProgresso(), checksInRun)) {
            ImGui::Text("%s", linha);
            ImGui::SameLine(0.0f, -1.0f);
        }
    } else if (const char* aviso = avisoDaRodada ? avisoDaRodada() : nullptr) {
        ImGui::BeginGroup();
        ImGui::PushTextWrapPos(POSICAO_BOTAO_X - ImGui::GetStyle().ItemSpacing.x);
        ImGui::TextUnformatted(aviso);
        ImGui::PopTextWrapPos();
        ImGui::EndGroup();
        ImGui::SameLine(0.0f, -1.0f);
    } else if (failed) {
        ImGui::BeginGroup();
        // The cause reads as one more line of the message: no gap between them, and
        // three lines of it fit above the window's bottom.
        ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(ImGui::GetStyle().ItemSpacing.x, 0.0f));
        ImGui::Text("FALHA NOS TESTES.\nFOI GERADO UM PONTO ZIP CONTENDO OS LOGS PARA ANEXO NO CHAMADO \n%s ",
                    programFolder.c_str());
        // What of the run could not be written (a full disk, a logs folder that takes
        // nothing): the zip the notice speaks of may lack it, or be missing.
        const char* aviso = avisoDeGravacao();
        if (aviso) {
            ImGui::PushTextWrapPos(POSICAO_BOTAO_X - ImGui::GetStyle().ItemSpacing.x);
            ImGui::TextUnformatted(aviso);
            ImGui::PopTextWrapPos();
        }
        ImGui::PopStyleVar();
        const char* causa = causaDaFalha();
        if (causa) desenharCausa(causa);
        ImGui::EndGroup();
        ImGui::SameLine(0.0f, -1.0f);
    } else if (globalTestResultInfoArrayCount > 0) {
        ImGui::Text("%s", TEXTO_TUDO_PASSOU);
        ImGui::SameLine(0.0f, -1.0f);
    }
    button();
}

// The child window's border became a child flag in later versions of the UI library.
static void abrirJanelaDaTabela() {
#if IMGUI_VERSION_NUM >= 19000
    ImGui::BeginChild("Table", ImVec2(0.0f, ALTURA_TABELA), ImGuiChildFlags_Border, 0);
#else
    ImGui::BeginChild("Table", ImVec2(0.0f, ALTURA_TABELA), true, 0);
#endif
}

void ResultsScreen::drawTable() {
    abrirJanelaDaTabela();
    if (ImGui::BeginTable("table1", 4, FLAGS_TABELA, ImVec2(0.0f, 0.0f), 0.0f)) {
        ImGui::TableSetupColumn("Resultado");
        ImGui::TableSetupColumn("Teste");
        ImGui::TableSetupColumn("Ação");
        ImGui::TableSetupColumn("Mensagem");
        ImGui::TableHeadersRow();
        // While a run goes on the worker writes the store; only the header is drawn.
        if (!running.load(std::memory_order_acquire)) {
            for (int i = 0; i < globalTestResultInfoArrayCount; i++) {
                const TestResultInfo* resultado = globalTestResultInfoArray[i];
                ImGui::TableNextRow();
                ImGui::TableSetColumnIndex(0);
                if (resultado->falhou == 1) {
                    ImGui::TableSetBgColor(ImGuiTableBgTarget_CellBg, COR_CELULA_FALHOU);
                    failed = true;
                } else {
                    ImGui::TableSetBgColor(ImGuiTableBgTarget_CellBg, COR_CELULA_PASSOU);
                }
                ImGui::Text("  %i", resultado->resultado);
                ImGui::TableSetColumnIndex(1);
                ImGui::Text("%s", resultado->nomeTeste);
                ImGui::TableSetColumnIndex(2);
                ImGui::Text("%s", resultado->nomeAcao);
                ImGui::TableSetColumnIndex(3);
                ImGui::Text("%s", mensagensUsuario[resultado->indiceMensagem]);
            }
        }
        ImGui::EndTable();
    }
    ImGui::EndChild();
}

void ResultsScreen::button() {
    bool ocupado = running.load(std::memory_order_acquire);
    ImGui::SetCursorPosX(POSICAO_BOTAO_X);
    ImVec2 canto = ImGui::GetCursorScreenPos();
    ImGui::InvisibleButton("##rounded_button", ImVec2(LARGURA_BOTAO, ALTURA_BOTAO));
    bool sobMouse = ImGui::IsItemHovered();
    bool clicado = ImGui::IsMouseClicked(ImGuiMouseButton_Left) && ImGui::IsItemHovered();

    ImU32 cor = ocupado ? COR_BOTAO_OCUPADO
              : clicado ? COR_BOTAO_OCUPADO
              : sobMouse ? COR_BOTAO_SOB_MOUSE
                         : COR_BOTAO_PARADO;
    ImDrawList* desenho = ImGui::GetWindowDrawList();
    desenho->AddRectFilled(canto, ImVec2(canto.x + LARGURA_BOTAO, canto.y + ALTURA_BOTAO), cor, ARREDONDAMENTO_BOTAO, 0);

    ImGui::PushFont(ImGui::GetIO().Fonts->Fonts[0]);
    const char* rotulo = ocupado ? labelRunning : labelIdle;
    if (rotulo && rotulo[0]) {
        ImVec2 tamanho = ImGui::CalcTextSize(rotulo);
        float largura = (float)(int)(tamanho.x + 0.99999f);
        ImVec2 posicao(canto.x + (LARGURA_BOTAO - largura) * 0.5f, canto.y + (ALTURA_BOTAO - tamanho.y) * 0.5f);
        desenho->AddText(posicao, COR_ROTULO, rotulo);
    }
    ImGui::PopFont();

    if (!ocupado && clicado) iniciarExecucao();
}

// The worker of one run, the entry's run. Nothing else may follow the final store:
// the main thread takes the stores back as soon as it sees false.
static void executarRodada(void* contexto) {
    ResultsScreen* tela = (ResultsScreen*)contexto;
    if (tela->run) tela->run();
    tela->running.store(false, std::memory_order_release);
}

void ResultsScreen::iniciarExecucao() {
    logData(NIVEL_INFO, "button", 126, "button click");
    limparArraysGlobais();
    limparProgresso();
    comecarExecucaoDeGravacao();
    running.store(true, std::memory_order_relaxed);
    failed = false;
    int erro = platIniciarThread(executarRodada, this);
    if (erro != 0) {
        // No worker will ever clear the flag, so the screen takes it back itself; the
        // stores were already cleared and stay so: the button simply becomes usable
        // again for another try.
        logData(NIVEL_ERROR, "button", 134, "falha ao iniciar a thread dos testes. Código de erro: %d", erro);
        running.store(false, std::memory_order_relaxed);
    }
}
