// CPU time of one frame of the results screen with a full table of 100 results, in a
// UI context without any backend (what the render loop spends before the renderer).
//     bench_tela_resultados [frames]
#include "platform/plataforma.h"

#include <imgui.h>

#include <ctime>

#include "log/memoria.h"
#include "resultados/resultados.h"
#include "ui/janela_principal.h"
#include "ui/tela_resultados.h"

static void encherTabela() {
    for (int i = 0; i < GLOBAL_TEST_RESULT_INFO_COUNT; i++) {
        bool falhou = i % 10 == 9;
        TestResultInfo* info = criarTestResultInfo(TESTE_CHK_TLS, ACAO_FILES, falhou ? RESULT_FILE_NOT_FOUND : RESULT_VALID,
                                                   mallocString("resultado"));
        if (!info) return;
        info->falhou = falhou ? 1 : 0;
        info->indiceMensagem = falhou ? TESTE_CHK_TLS : INDICE_MENSAGEM_VALIDO;
        addTestResultInfoToGlobalArray(info);
    }
}

int main(int argc, char** argv) {
    long quadros = argc > 1 ? strtol(argv[1], nullptr, 10) : 5000;
    if (quadros < 1) quadros = 1;

    ImGui::CreateContext(nullptr);
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.DisplaySize = ImVec2(810.0f, 635.0f);
    io.DeltaTime = 1.0f / 60.0f;
    unsigned char* pixels;
    int largura, altura;
    io.Fonts->GetTexDataAsRGBA32(&pixels, &largura, &altura);
    ImGui::StyleColorsDark(nullptr);
    ResultsScreen::instance().setProgramFolder("C:\\Vex\\vexdiagnose.exe", true);
    encherTabela();

    // A few frames first, so that the table has its sizes and the buffers their room.
    for (int i = 0; i < 10; i++) {
        ImGui::NewFrame();
        desenharMainWindow();
        ImGui::Render();
    }
    long vertices = 0;
    clock_t inicio = clock();
    for (long i = 0; i < quadros; i++) {
        ImGui::NewFrame();
        desenharMainWindow();
        ImGui::Render();
        vertices = ImGui::GetDrawData()->TotalVtxCount;
    }
    double segundos = (double)(clock() - inicio) / CLOCKS_PER_SEC;

    printf("results screen, %d rows, %ld frames\n", globalTestResultInfoArrayCount, quadros);
    printf("  CPU time per frame: %.1f us\n", segundos * 1e6 / (double)quadros);
    printf("  vertices per frame: %ld\n", vertices);
    ImGui::DestroyContext(nullptr);
    limparArraysGlobais();
    return 0;
}
