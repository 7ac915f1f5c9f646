// The main window on POSIX: a GLFW window with an OpenGL 3 context, drawn through the
// GLFW and OpenGL 3 backends of Dear ImGui. The context is the rendering device.
#include "platform/plataforma.h"
#include "platform/plat_janela.h"

#include <imgui.h>
#include <imgui_impl_glfw.h>
#include <imgui_impl_opengl3.h>

#include <GLFW/glfw3.h>

struct PlatJanela {
    GLFWwindow* janela;
    PlatAoRedimensionar aoRedimensionar;
    // Where the pointer was at the last button event, for the frames that hand that
    // event on (see platNovoQuadro); the pointer as the motion events tell it.
    double ponteiroX, ponteiroY;
    bool ponteiroConhecido;
    double botaoX, botaoY;
    int quadrosNoBotao;
};

static PlatJanela janelaUnica;
static char motivoFalha[512];

static void aoErroGlfw(int codigo, const char* descricao) {
    snprintf(motivoFalha, sizeof motivoFalha, "%s (GLFW %d)", descricao ? descricao : "?", codigo);
}

// The back buffer is the framebuffer: its size is what a resize hands on.
static void aoMudarFramebuffer(GLFWwindow* janela, int largura, int altura) {
    if (!janelaUnica.aoRedimensionar) return;
    int minimizada = glfwGetWindowAttrib(janela, GLFW_ICONIFIED) != 0;
    janelaUnica.aoRedimensionar(minimizada, (uint32_t)(largura > 0 ? largura : 0), (uint32_t)(altura > 0 ? altura : 0));
}

static void aoMoverPonteiro(GLFWwindow*, double x, double y) {
    janelaUnica.ponteiroX = x;
    janelaUnica.ponteiroY = y;
    janelaUnica.ponteiroConhecido = true;
}

// Installed before the backend's, which chains to it. The events of one poll come in
// order, so the last motion before a button event is where the button went.
static void aoBotao(GLFWwindow* janela, int, int, int) {
    if (!janelaUnica.ponteiroConhecido) glfwGetCursorPos(janela, &janelaUnica.ponteiroX, &janelaUnica.ponteiroY);
    janelaUnica.botaoX = janelaUnica.ponteiroX;
    janelaUnica.botaoY = janelaUnica.ponteiroY;
    janelaUnica.quadrosNoBotao = 2;
}

// GLFW sizes and places the client area; the decorations around it are the window
// manager's (none without one).
static void molduraDe(GLFWwindow* janela, int* esquerda, int* topo, int* direita, int* baixo) {
    *esquerda = *topo = *direita = *baixo = 0;
    glfwGetWindowFrameSize(janela, esquerda, topo, direita, baixo);
}

PlatJanela* platCriarJanela(const char* classe, const char* titulo, int x, int y, int largura, int altura,
                            PlatAoRedimensionar aoRedimensionar) {
    motivoFalha[0] = '\0';
    glfwSetErrorCallback(aoErroGlfw);
    if (!glfwInit()) return nullptr;
    // GL 3.0 + GLSL 130, as the renderer backend expects on this platform.
    glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 3);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 0);
    glfwWindowHint(GLFW_DEPTH_BITS, 16);
    glfwWindowHint(GLFW_STENCIL_BITS, 0);
    glfwWindowHint(GLFW_RESIZABLE, GLFW_TRUE);
    glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
    glfwWindowHintString(GLFW_X11_CLASS_NAME, classe);
    glfwWindowHintString(GLFW_X11_INSTANCE_NAME, "vexdiagnose");
    GLFWwindow* janela = glfwCreateWindow(largura, altura, titulo, nullptr, nullptr);
    if (!janela) {
        glfwTerminate();
        return nullptr;
    }
    int esquerda, topo, direita, baixo;
    molduraDe(janela, &esquerda, &topo, &direita, &baixo);
    if (esquerda || topo || direita || baixo)
        glfwSetWindowSize(janela, largura - esquerda - direita, altura - topo - baixo);
    glfwSetWindowPos(janela, x + esquerda, y + topo);
    glfwSetFramebufferSizeCallback(janela, aoMudarFramebuffer);
    glfwSetCursorPosCallback(janela, aoMoverPonteiro);
    glfwSetMouseButtonCallback(janela, aoBotao);
    janelaUnica = PlatJanela{};
    janelaUnica.janela = janela;
    janelaUnica.aoRedimensionar = aoRedimensionar;
    return &janelaUnica;
}

void platRetanguloJanela(PlatJanela* janela, int* esquerda, int* topo, int* direita, int* baixo) {
    int x = 0, y = 0, largura = 0, altura = 0, e, t, d, b;
    glfwGetWindowPos(janela->janela, &x, &y);
    glfwGetWindowSize(janela->janela, &largura, &altura);
    molduraDe(janela->janela, &e, &t, &d, &b);
    *esquerda = x - e;
    *topo = y - t;
    *direita = x + largura + d;
    *baixo = y + altura + b;
}

void platTamanhoTela(int* largura, int* altura) {
    *largura = *altura = 0;
    GLFWmonitor* monitor = glfwGetPrimaryMonitor();
    const GLFWvidmode* modo = monitor ? glfwGetVideoMode(monitor) : nullptr;
    if (!modo) return;
    *largura = modo->width;
    *altura = modo->height;
}

void platMoverJanela(PlatJanela* janela, int x, int y) {
    int e, t, d, b;
    molduraDe(janela->janela, &e, &t, &d, &b);
    glfwSetWindowPos(janela->janela, x + e, y + t);
}

int platCriarDispositivo(PlatJanela* janela) {
    glfwMakeContextCurrent(janela->janela);
    if (!glGetString(GL_VERSION)) {
        snprintf(motivoFalha, sizeof motivoFalha, "%s", "o contexto OpenGL não responde");
        return 0;
    }
    glfwSwapInterval(1);  // vsync
    return 1;
}

void platDesistirDaJanela(PlatJanela* janela) {
    (void)janela;
    // The context goes with the window; what GLFW registered goes with glfwTerminate.
    glfwMakeContextCurrent(nullptr);
    glfwTerminate();
    janelaUnica = PlatJanela{};
}

void platMostrarJanela(PlatJanela* janela) { glfwShowWindow(janela->janela); }

void platIniciarBackends(PlatJanela* janela) {
    ImGui_ImplGlfw_InitForOpenGL(janela->janela, true);
    ImGui_ImplOpenGL3_Init("#version 130");
}

int platDrenarEventos(PlatJanela* janela) {
    glfwPollEvents();
    return glfwWindowShouldClose(janela->janela) ? 1 : 0;
}

// An OpenGL context is never lost the way a Direct3D 9 device is.
int platDispositivoPronto(PlatJanela* janela) {
    (void)janela;
    return 1;
}

void platRedimensionarDispositivo(PlatJanela* janela, uint32_t largura, uint32_t altura) {
    (void)janela;
    glViewport(0, 0, (GLsizei)largura, (GLsizei)altura);
}

void platNovoQuadro(PlatJanela* janela) {
    ImGui_ImplOpenGL3_NewFrame();
    ImGui_ImplGlfw_NewFrame();
    // The backend reads the pointer when the frame begins: a click whose pointer left
    // right behind the release would be a release somewhere else, and no click. The
    // two frames that hand a button event on (the press seen down once, then the
    // state as it is) see the pointer where that event happened.
    if (janela->quadrosNoBotao > 0) {
        ImGui::GetIO().MousePos = ImVec2((float)janela->botaoX, (float)janela->botaoY);
        janela->quadrosNoBotao--;
    }
}

void platApresentarQuadro(PlatJanela* janela, uint32_t corArgb) {
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_BLEND);
    glDisable(GL_SCISSOR_TEST);
    glClearColor((float)((corArgb >> 16) & 0xFF) / 255.0f, (float)((corArgb >> 8) & 0xFF) / 255.0f,
                 (float)(corArgb & 0xFF) / 255.0f, (float)((corArgb >> 24) & 0xFF) / 255.0f);
    glClearDepth(1.0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    ImGui::Render();
    ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
    glfwSwapBuffers(janela->janela);
}

void platEncerrarBackends(PlatJanela* janela) {
    (void)janela;
    ImGui_ImplOpenGL3_Shutdown();
    ImGui_ImplGlfw_Shutdown();
}

void platDestruirJanela(PlatJanela* janela) {
    glfwDestroyWindow(janela->janela);
    glfwTerminate();
    janelaUnica = PlatJanela{};
}

const char* platMotivoFalhaJanela() { return motivoFalha[0] ? motivoFalha : "motivo desconhecido"; }
