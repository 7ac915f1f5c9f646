// The main window and its renderer behind an opaque handle. Each platform pairs a
// native window and a rendering device with the matching Dear ImGui platform and
// renderer backends; the render loop above drives these operations in the same order
// on every platform. All of them run on the main thread.
#pragma once

#include <cstdint>

struct PlatJanela;

// Called while the events are drained, each time the client area changes size;
// minimizada is 1 when the change is the window being minimised.
typedef void (*PlatAoRedimensionar)(int minimizada, uint32_t largura, uint32_t altura);

// A resizable top-level window of the given outer size at the given position, not yet
// shown. classe is the window class (where the platform has one). NULL when it cannot
// be made; platMotivoFalhaJanela then says why.
PlatJanela* platCriarJanela(const char* classe, const char* titulo, int x, int y, int largura, int altura,
                            PlatAoRedimensionar aoRedimensionar);
// The window's outer rectangle in screen coordinates.
void platRetanguloJanela(PlatJanela* janela, int* esquerda, int* topo, int* direita, int* baixo);
// The primary screen's size in pixels.
void platTamanhoTela(int* largura, int* altura);
// Puts the outer rectangle's corner at x, y, keeping its size and z-order.
void platMoverJanela(PlatJanela* janela, int x, int y);
// The window's hardware rendering device: windowed, presented at vertical sync, with a
// 16-bit depth buffer. 0 on failure (platMotivoFalhaJanela says why).
int platCriarDispositivo(PlatJanela* janela);
// The failure exit before the window is shown: releases the device and what the
// platform registered for the window. The window itself goes with the process.
void platDesistirDaJanela(PlatJanela* janela);
void platMostrarJanela(PlatJanela* janela);
// Starts the platform backend, then the renderer backend, in the current UI context.
void platIniciarBackends(PlatJanela* janela);
// Handles every pending event without waiting; 1 once the window has been closed.
int platDrenarEventos(PlatJanela* janela);
// 1 when the device can draw this frame. 0 when it is lost: the call has paused for a
// moment and the loop skips the frame. A device that can be reset is reset here.
int platDispositivoPronto(PlatJanela* janela);
// Sizes the back buffer to a new client area.
void platRedimensionarDispositivo(PlatJanela* janela, uint32_t largura, uint32_t altura);
// The renderer backend's new frame, then the platform backend's.
void platNovoQuadro(PlatJanela* janela);
// Depth test, blending and scissor test off; clears to the packed ARGB colour; renders
// the UI's frame; presents.
void platApresentarQuadro(PlatJanela* janela, uint32_t corArgb);
// Shuts the renderer backend down, then the platform backend.
void platEncerrarBackends(PlatJanela* janela);
// Releases the device, destroys the window and unregisters its class.
void platDestruirJanela(PlatJanela* janela);
// Why the last window or device creation failed, in the system's words.
const char* platMotivoFalhaJanela();
