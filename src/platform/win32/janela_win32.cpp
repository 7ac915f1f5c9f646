// The main window on Windows: a Win32 window with a Direct3D 9 device, drawn through
// the Win32 and Direct3D 9 backends of Dear ImGui.
#include "platform/plataforma.h"
#include "platform/plat_janela.h"

#include <windows.h>
#include <d3d9.h>

#include <imgui.h>
#include <imgui_impl_dx9.h>
#include <imgui_impl_win32.h>

#include <cfloat>
#include <string>

// The backend leaves this declaration to the program, so that its header needs no
// <windows.h>.
extern IMGUI_IMPL_API LRESULT ImGui_ImplWin32_WndProcHandler(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam);

struct PlatJanela {
    HWND janela;
    std::wstring classe;
    HINSTANCE instancia;
    IDirect3D9* d3d;
    IDirect3DDevice9* dispositivo;
    D3DPRESENT_PARAMETERS parametros;
    bool dispositivoPerdido;
    bool fechada;
    PlatAoRedimensionar aoRedimensionar;
    // Device resets so far, told on the error stream when contarResets is on.
    unsigned resets;
    bool contarResets;
    // Per button (left, right, middle): pressed since the last frame began, and held
    // down now, as the button messages tell.
    bool apertados[3];
    bool abaixados[3];
    // Where the last button event happened (client coordinates), for the frames that
    // hand it on (see platNovoQuadro).
    int botaoX, botaoY;
    int quadrosNoBotao;
    // The system's DPI over 96: the manifest makes the program DPI-aware, so Windows
    // no longer stretches the window, and the window scales itself by this instead.
    float escala;
};

static PlatJanela janelaUnica;
static char motivoFalha[512];

// The program's texts are UTF-8; the system's wide calls take UTF-16.
static std::wstring largo(const char* texto) {
    int n = MultiByteToWideChar(CP_UTF8, 0, texto ? texto : "", -1, nullptr, 0);
    std::wstring saida(n > 0 ? (size_t)n : 1, L'\0');
    if (n > 0) MultiByteToWideChar(CP_UTF8, 0, texto ? texto : "", -1, &saida[0], n);
    saida.resize(wcslen(saida.c_str()));
    return saida;
}

static void anotarFalha(const char* oque, DWORD codigo) {
    wchar_t texto[400];
    DWORD n = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, codigo,
                             MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), texto, 400, nullptr);
    while (n > 0 && (texto[n - 1] == L'\r' || texto[n - 1] == L'\n' || texto[n - 1] == L' ')) n--;
    texto[n] = 0;
    char sistema[400] = "";
    WideCharToMultiByte(CP_UTF8, 0, texto, -1, sistema, sizeof sistema, nullptr, nullptr);
    snprintf(motivoFalha, sizeof motivoFalha, "%s: %s (%lu)", oque, sistema[0] ? sistema : "?", (unsigned long)codigo);
}

// What the system's DPI is to this process: the real one for a DPI-aware program, 96
// for one Windows stretches.
static float escalaDoSistema() {
    HDC tela = GetDC(nullptr);
    int dpi = tela ? GetDeviceCaps(tela, LOGPIXELSX) : 96;
    if (tela) ReleaseDC(nullptr, tela);
    return dpi > 96 ? (float)dpi / 96.0f : 1.0f;
}

static int escalar(int medida, float escala) { return (int)(medida * escala + 0.5f); }

static void anotarBotao(int botao, bool abaixado, LPARAM lParam) {
    if (abaixado) janelaUnica.apertados[botao] = true;
    janelaUnica.abaixados[botao] = abaixado;
    janelaUnica.botaoX = (int)(short)LOWORD(lParam);
    janelaUnica.botaoY = (int)(short)HIWORD(lParam);
    janelaUnica.quadrosNoBotao = 2;
}

static LRESULT WINAPI procedimentoJanela(HWND janela, UINT mensagem, WPARAM wParam, LPARAM lParam) {
    switch (mensagem) {
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
        anotarBotao(0, true, lParam);
        break;
    case WM_LBUTTONUP:
        anotarBotao(0, false, lParam);
        break;
    case WM_RBUTTONDOWN:
    case WM_RBUTTONDBLCLK:
        anotarBotao(1, true, lParam);
        break;
    case WM_RBUTTONUP:
        anotarBotao(1, false, lParam);
        break;
    case WM_MBUTTONDOWN:
    case WM_MBUTTONDBLCLK:
        anotarBotao(2, true, lParam);
        break;
    case WM_MBUTTONUP:
        anotarBotao(2, false, lParam);
        break;
    }
    if (ImGui_ImplWin32_WndProcHandler(janela, mensagem, wParam, lParam)) return 1;
    switch (mensagem) {
    case WM_SIZE:
        if (janelaUnica.aoRedimensionar)
            janelaUnica.aoRedimensionar(wParam == SIZE_MINIMIZED ? 1 : 0, (uint32_t)LOWORD(lParam),
                                        (uint32_t)HIWORD(lParam));
        return 0;
    case WM_SYSCOMMAND:
        // Alt alone would open the window menu and stall the loop.
        if ((wParam & 0xfff0) == SC_KEYMENU) return 0;
        break;
    case WM_DESTROY:
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcW(janela, mensagem, wParam, lParam);
}

PlatJanela* platCriarJanela(const char* classe, const char* titulo, int x, int y, int largura, int altura,
                            PlatAoRedimensionar aoRedimensionar) {
    motivoFalha[0] = '\0';
    janelaUnica = PlatJanela{};
    janelaUnica.instancia = GetModuleHandleW(nullptr);
    janelaUnica.classe = largo(classe);
    WNDCLASSEXW registro = {};
    registro.cbSize = sizeof registro;
    registro.style = CS_CLASSDC;
    registro.lpfnWndProc = procedimentoJanela;
    registro.hInstance = janelaUnica.instancia;
    registro.lpszClassName = janelaUnica.classe.c_str();
    // The program's own icon (resource 1) in the title bar and the task bar too.
    registro.hIcon = LoadIconW(janelaUnica.instancia, MAKEINTRESOURCEW(1));
    registro.hIconSm = (HICON)LoadImageW(janelaUnica.instancia, MAKEINTRESOURCEW(1), IMAGE_ICON,
                                         GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CYSMICON), 0);
    if (!RegisterClassExW(&registro)) {
        anotarFalha("RegisterClassExW", GetLastError());
        return nullptr;
    }
    // The resize callback is set before the window exists: creating it already sends
    // a first WM_SIZE.
    janelaUnica.aoRedimensionar = aoRedimensionar;
    // The test suite counts the device resets a resize costs; nobody else sets this.
    const char* contar = platGetenv("VEXDIAGNOSE_CONTAR_RESETS");
    janelaUnica.contarResets = contar && contar[0] == '1';
    // The screen is laid out in 96-DPI pixels; at a higher DPI the window and all it
    // draws grow by the same factor.
    janelaUnica.escala = escalaDoSistema();
    std::wstring tituloLargo = largo(titulo);
    // Some failures (no display to draw on) leave no error code: a stale one would
    // name the wrong reason.
    SetLastError(0);
    janelaUnica.janela = CreateWindowExW(0, janelaUnica.classe.c_str(), tituloLargo.c_str(), WS_OVERLAPPEDWINDOW, x,
                                         y, escalar(largura, janelaUnica.escala), escalar(altura, janelaUnica.escala),
                                         nullptr, nullptr, janelaUnica.instancia, nullptr);
    if (!janelaUnica.janela) {
        DWORD codigo = GetLastError();
        if (codigo)
            anotarFalha("CreateWindowExW", codigo);
        else
            snprintf(motivoFalha, sizeof motivoFalha, "%s", "CreateWindowExW falhou sem dizer por quê (há uma tela?)");
        UnregisterClassW(janelaUnica.classe.c_str(), janelaUnica.instancia);
        janelaUnica = PlatJanela{};
        return nullptr;
    }
    return &janelaUnica;
}

void platRetanguloJanela(PlatJanela* janela, int* esquerda, int* topo, int* direita, int* baixo) {
    RECT r = {};
    GetWindowRect(janela->janela, &r);
    *esquerda = r.left;
    *topo = r.top;
    *direita = r.right;
    *baixo = r.bottom;
}

void platTamanhoTela(int* largura, int* altura) {
    *largura = GetSystemMetrics(SM_CXSCREEN);
    *altura = GetSystemMetrics(SM_CYSCREEN);
}

void platMoverJanela(PlatJanela* janela, int x, int y) {
    SetWindowPos(janela->janela, nullptr, x, y, 0, 0, SWP_NOZORDER | SWP_NOSIZE);
}

int platCriarDispositivo(PlatJanela* janela) {
    janela->d3d = Direct3DCreate9(D3D_SDK_VERSION);
    if (!janela->d3d) {
        snprintf(motivoFalha, sizeof motivoFalha, "%s", "Direct3DCreate9 falhou: Direct3D 9 indisponível");
        return 0;
    }
    D3DPRESENT_PARAMETERS& p = janela->parametros;
    p = D3DPRESENT_PARAMETERS{};
    p.Windowed = TRUE;
    p.SwapEffect = D3DSWAPEFFECT_DISCARD;
    p.BackBufferFormat = D3DFMT_UNKNOWN;  // the desktop's
    p.EnableAutoDepthStencil = TRUE;
    p.AutoDepthStencilFormat = D3DFMT_D16;
    p.PresentationInterval = D3DPRESENT_INTERVAL_ONE;  // vsync
    HRESULT r = janela->d3d->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, janela->janela,
                                          D3DCREATE_HARDWARE_VERTEXPROCESSING, &p, &janela->dispositivo);
    if (FAILED(r)) {
        anotarFalha("IDirect3D9::CreateDevice", (DWORD)r);
        janela->dispositivo = nullptr;
        return 0;
    }
    return 1;
}

static void liberarDispositivo(PlatJanela* janela) {
    if (janela->dispositivo) janela->dispositivo->Release();
    if (janela->d3d) janela->d3d->Release();
    janela->dispositivo = nullptr;
    janela->d3d = nullptr;
}

void platDesistirDaJanela(PlatJanela* janela) {
    liberarDispositivo(janela);
    UnregisterClassW(janela->classe.c_str(), janela->instancia);
}

void platMostrarJanela(PlatJanela* janela) {
    ShowWindow(janela->janela, SW_SHOWDEFAULT);
    UpdateWindow(janela->janela);
}

void platIniciarBackends(PlatJanela* janela) {
    if (janela->escala != 1.0f) {
        // The default font (13 pixels) rasterised at the real size and shown at the
        // layout's: its glyphs land on the screen's pixels one to one, sharp.
        ImGuiIO& io = ImGui::GetIO();
        ImFontConfig fonte;
        fonte.SizePixels = 13.0f * janela->escala;
        io.Fonts->AddFontDefault(&fonte);
        io.FontGlobalScale = 1.0f / janela->escala;
    }
    ImGui_ImplWin32_Init(janela->janela);
    ImGui_ImplDX9_Init(janela->dispositivo);
}

int platDrenarEventos(PlatJanela* janela) {
    MSG mensagem;
    while (PeekMessageW(&mensagem, nullptr, 0U, 0U, PM_REMOVE)) {
        TranslateMessage(&mensagem);
        DispatchMessageW(&mensagem);
        if (mensagem.message == WM_QUIT) janela->fechada = true;
    }
    return janela->fechada ? 1 : 0;
}

// The device objects of the renderer go before a reset and come back after it.
static void reiniciarDispositivo(PlatJanela* janela) {
    ImGui_ImplDX9_InvalidateDeviceObjects();
    // A reset that fails leaves the device lost: the next present says so and the
    // loop tries again.
    janela->dispositivo->Reset(&janela->parametros);
    ImGui_ImplDX9_CreateDeviceObjects();
    janela->resets++;
    if (janela->contarResets) {
        fprintf(stderr, "resets do dispositivo: %u (%u x %u)\n", janela->resets,
                (unsigned)janela->parametros.BackBufferWidth, (unsigned)janela->parametros.BackBufferHeight);
        fflush(stderr);
    }
}

int platDispositivoPronto(PlatJanela* janela) {
    if (!janela->dispositivoPerdido) return 1;
    HRESULT r = janela->dispositivo->TestCooperativeLevel();
    if (r == D3DERR_DEVICELOST) {
        // Another program holds the screen (a full-screen one, a locked session).
        Sleep(10);
        return 0;
    }
    if (r == D3DERR_DEVICENOTRESET) reiniciarDispositivo(janela);
    janela->dispositivoPerdido = false;
    return 1;
}

void platRedimensionarDispositivo(PlatJanela* janela, uint32_t largura, uint32_t altura) {
    janela->parametros.BackBufferWidth = largura;
    janela->parametros.BackBufferHeight = altura;
    reiniciarDispositivo(janela);
}

void platNovoQuadro(PlatJanela* janela) {
    ImGui_ImplDX9_NewFrame();
    ImGui_ImplWin32_NewFrame();
    ImGuiIO& io = ImGui::GetIO();
    // The backend reads the pointer when the frame begins: a click whose pointer left
    // right behind the release would be a release somewhere else, and no click. The
    // two frames that hand a button event on see the pointer where it happened.
    if (janela->quadrosNoBotao > 0) {
        io.MousePos = ImVec2((float)janela->botaoX, (float)janela->botaoY);
        janela->quadrosNoBotao--;
    }
    if (janela->escala != 1.0f) {
        // The backend measures in the screen's pixels; the layout is in 96-DPI ones.
        float e = janela->escala;
        io.DisplaySize = ImVec2(io.DisplaySize.x / e, io.DisplaySize.y / e);
        io.DisplayFramebufferScale = ImVec2(e, e);
        if (io.MousePos.x > -FLT_MAX && io.MousePos.y > -FLT_MAX)
            io.MousePos = ImVec2(io.MousePos.x / e, io.MousePos.y / e);
    }
    // The backend keeps only a button's state at the frame's start: a press and its
    // release between two frames (a tap on a touch screen, a slow frame) would be
    // no click at all. The frame after a press sees the button down once, and the
    // frame after that sees it as it is: a press that is already over is let go
    // there, or the next press would find the button still down and be no click.
    for (int i = 0; i < 3; i++) {
        io.MouseDown[i] = janela->apertados[i] || janela->abaixados[i];
        janela->apertados[i] = false;
    }
}

// The frame laid out in 96-DPI pixels, put into the back buffer's: the renderer backend
// draws what it is given at the size it is given.
static void escalarDesenho(ImDrawData* desenho, float escala) {
    for (int i = 0; i < desenho->CmdListsCount; i++) {
        ImVector<ImDrawVert>& vertices = desenho->CmdLists[i]->VtxBuffer;
        for (int v = 0; v < vertices.Size; v++) {
            vertices[v].pos.x *= escala;
            vertices[v].pos.y *= escala;
        }
    }
    desenho->DisplayPos = ImVec2(desenho->DisplayPos.x * escala, desenho->DisplayPos.y * escala);
    desenho->DisplaySize = ImVec2(desenho->DisplaySize.x * escala, desenho->DisplaySize.y * escala);
    desenho->ScaleClipRects(ImVec2(escala, escala));
}

void platApresentarQuadro(PlatJanela* janela, uint32_t corArgb) {
    IDirect3DDevice9* d = janela->dispositivo;
    d->SetRenderState(D3DRS_ZENABLE, FALSE);
    d->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
    d->SetRenderState(D3DRS_SCISSORTESTENABLE, FALSE);
    d->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, (D3DCOLOR)corArgb, 1.0f, 0);
    if (d->BeginScene() >= 0) {
        ImGui::Render();
        ImDrawData* desenho = ImGui::GetDrawData();
        if (janela->escala != 1.0f) escalarDesenho(desenho, janela->escala);
        ImGui_ImplDX9_RenderDrawData(desenho);
        d->EndScene();
    }
    HRESULT r = d->Present(nullptr, nullptr, nullptr, nullptr);
    // A device lost while presenting is handled at the next frame's start.
    if (r == D3DERR_DEVICELOST) janela->dispositivoPerdido = true;
}

void platEncerrarBackends(PlatJanela* janela) {
    (void)janela;
    ImGui_ImplDX9_Shutdown();
    ImGui_ImplWin32_Shutdown();
}

void platDestruirJanela(PlatJanela* janela) {
    liberarDispositivo(janela);
    DestroyWindow(janela->janela);
    UnregisterClassW(janela->classe.c_str(), janela->instancia);
    janelaUnica = PlatJanela{};
}

const char* platMotivoFalhaJanela() { return motivoFalha[0] ? motivoFalha : "motivo desconhecido"; }
