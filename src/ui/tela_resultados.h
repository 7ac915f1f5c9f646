// The results screen: the table of check results, the start button and the notices,
// drawn inside the main window every frame.
#pragma once

#include <atomic>
#include <string>

class ResultsScreen {
public:
    // The one screen of the process, made on first use and never destroyed (a run may
    // still be going while the process ends). Main thread only.
    static ResultsScreen& instance();

    // Keeps the folder part of the program's path (before its last backslash) and the
    // entry's decision on whether the client is installed.
    void setProgramFolder(std::string caminhoDoPrograma, bool instalado);
    // The run a click starts on a worker thread (the checks and the bundle) and the
    // number of checks in its list, for the progress line; the entry hands both over.
    void setRun(void (*rodada)(), int quantidadeDeChecks);
    // Draws the screen for the current state, inside the main window.
    void drawFrame();
    void drawTable();
    // Draws the start button and starts a run on a click.
    void button();

    std::string programFolder;
    // What setRun keeps: nothing to run until the entry hands it over.
    void (*run)() = nullptr;
    int checksInRun = 0;
    // What a run that did not run its checks says instead (another run held the folder),
    // or NULL; the entry hands it over. Read only while no run is going on.
    const char* (*avisoDaRodada)() = nullptr;
    // The only thing the main thread and a run's worker share: the worker stores false
    // (release) as its very last action; the main thread touches the result stores
    // only after loading false (acquire).
    std::atomic<bool> running{false};
    bool failed = false;
    bool installed = false;
    const char* labelRunning = "EXECUTANDO TESTES...";
    const char* labelIdle = "INICIAR TESTES";

private:
    ResultsScreen() = default;
    void iniciarExecucao();
};
