// The main window and its render loop.
#pragma once

#include <cstdint>

// Opens the window, renders the results screen every frame until the user closes the
// window, then tears everything down. Returns 1 on every path.
int runMainWindow();

// One frame's UI: the full-size "Main Window" with the results screen inside it.
// Called between ImGui::NewFrame and ImGui::EndFrame.
void desenharMainWindow();

// The resize record: the platform reports every change of the client area while the
// events are drained; the loop applies it at the start of its next iteration.
void registrarRedimensionamento(int minimizada, uint32_t largura, uint32_t altura);
// 1 and the size when a resize is due (both sides non-zero), which clears the record;
// 0 otherwise, leaving the record as it is.
int tomarRedimensionamento(uint32_t* largura, uint32_t* altura);

// Where a window of the given outer size is centred on a screen of the given size
// (truncating toward zero, so a window larger than the screen gets a negative corner).
int posicaoCentrada(int tela, int janela);
