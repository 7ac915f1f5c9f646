// The main window's resize record: what the platform reports while the events are
// drained, and what the loop takes at the start of its next iteration.
#include "platform/plataforma.h"

#include <gtest/gtest.h>

#include <vector>

#include "ui/janela_principal.h"

namespace {

struct Evento {
    int minimizada;
    uint32_t largura, altura;
};

struct Tamanho {
    uint32_t largura, altura;
    bool operator==(const Tamanho& o) const { return largura == o.largura && altura == o.altura; }
};

// The events of one drain, then what the loop takes on its next iterations.
struct Caso {
    const char* nome;
    std::vector<std::vector<Evento>> drenagens;
    std::vector<std::vector<Tamanho>> tomados;  // per iteration: nothing or one size
};

std::vector<Tamanho> tomar() {
    Tamanho t{0, 0};
    if (tomarRedimensionamento(&t.largura, &t.altura)) return {t};
    return {};
}

TEST(Redimensionamento, AplicadoNaIteracaoSeguinteSoComOsDoisLados) {
    const Caso casos[] = {
        {"one resize, applied once", {{{0, 900, 700}}, {}}, {{{900, 700}}, {}}},
        {"a burst is applied once, at its last size", {{{0, 900, 700}, {0, 1000, 800}, {0, 1010, 790}}},
         {{{1010, 790}}}},
        {"minimising records nothing", {{{1, 0, 0}}}, {{}}},
        {"minimising keeps what is pending", {{{0, 900, 700}, {1, 0, 0}}}, {{{900, 700}}}},
        {"restoring resizes once", {{{1, 0, 0}}, {{0, 810, 635}}, {}}, {{}, {{810, 635}}, {}}},
        {"a zero side stays pending", {{{0, 0, 700}}, {}, {{0, 900, 700}}}, {{}, {}, {{900, 700}}}},
        {"a zero height too", {{{0, 900, 0}}}, {{}}},
    };
    for (const Caso& caso : casos) {
        SCOPED_TRACE(caso.nome);
        // Nothing pending from the previous case.
        registrarRedimensionamento(0, 0, 0);
        for (size_t i = 0; i < caso.drenagens.size(); i++) {
            for (const Evento& e : caso.drenagens[i]) registrarRedimensionamento(e.minimizada, e.largura, e.altura);
            EXPECT_EQ(tomar(), caso.tomados[i]) << "iteration " << i;
        }
    }
}

}  // namespace
