// The backward walk over a file, against a plain forward reference: the file's lines
// taken in order, then given back in reverse. Two bytes choose the block size (small
// ones put line ends and NUL runs across block edges) and after how many lines the
// visitor stops the walk; the rest is the file.
#include "platform/plataforma.h"

#include <string>
#include <vector>

#include "apoio_fuzz.h"
#include "datas/leitura_reversa.h"
#include "log/memoria.h"

// What the walk must give: each line feed at position p >= 1, from the last, with the
// piece up to the next line feed (or the end) when that piece, its line feed counted,
// is longer than 21 bytes; the line without its NULs, after its line feed.
static std::vector<std::string> referencia(const std::string& arquivo) {
    std::vector<size_t> quebras;
    for (size_t p = 1; p < arquivo.size(); p++)
        if (arquivo[p] == '\n') quebras.push_back(p);
    std::vector<std::string> linhas;
    size_t fim = arquivo.size();
    for (size_t i = quebras.size(); i-- > 0;) {
        size_t p = quebras[i];
        if (fim - p > 21) {
            std::string linha = "\n";
            for (size_t j = p + 1; j < fim; j++)
                if (arquivo[j] != '\0') linha += arquivo[j];
            linhas.push_back(linha);
        }
        fim = p;
    }
    return linhas;
}

struct Visita {
    std::vector<std::string> linhas;
    size_t pararApos;  // 0: never
};

static int visitarCopia(char* candidato, void* contexto) {
    Visita* v = (Visita*)contexto;
    if (!candidato) violacao("a line's copy failed");
    v->linhas.push_back(candidato);
    free_s(candidato);
    return v->pararApos && v->linhas.size() == v->pararApos ? 7 : 0;
}

static int visitarPedaco(const PedacoDeLinha* linha, void* contexto) {
    Visita* v = (Visita*)contexto;
    if (linha->falhou) violacao("a line could not be held");
    size_t n = tamanhoDoPedaco(linha);
    std::string texto(n + 1, '\0');
    texto[0] = '\n';
    char* fim = copiarPedaco(linha, &texto[1]);
    if ((size_t)(fim - &texto[1]) != n) violacao("a piece's copy is not its told length");
    // The start of the line, as the date readers take it.
    char inicio[32];
    size_t k = inicioDoPedaco(linha, inicio, sizeof inicio);
    if (k != (n < sizeof inicio ? n : sizeof inicio) || memcmp(inicio, &texto[1], k) != 0)
        violacao("a piece's start differs from its copy");
    v->linhas.push_back(texto);
    return v->pararApos && v->linhas.size() == v->pararApos ? 7 : 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* dados, size_t tamanho) {
    prepararFuzz();
    if (tamanho < 2) return 0;
    size_t capacidade = dados[1] & 0x80 ? 1 + (size_t)dados[0] * 64 : 1 + dados[0] % 48;
    size_t pararApos = dados[1] & 0x7F;
    std::string arquivo((const char*)dados + 2, tamanho - 2);
    std::string caminho = escreverNaPasta("walk.log", (const uint8_t*)arquivo.data(), arquivo.size());

    std::vector<std::string> esperadas = referencia(arquivo);
    size_t quantas = pararApos && pararApos < esperadas.size() ? pararApos : esperadas.size();
    int saidaEsperada = pararApos && pararApos <= esperadas.size() ? 7 : 0;
    esperadas.resize(quantas);

    FILE* f = fopen(caminho.c_str(), "rb");
    if (!f) abort();
    std::vector<char> bloco(capacidade);
    Visita copias = {{}, pararApos};
    int r = percorrerDeTras(f, (int64_t)arquivo.size(), bloco.data(), capacidade, visitarCopia, &copias);
    if (r != saidaEsperada) violacao("the walk returned %d, expected %d", r, saidaEsperada);
    if (copias.linhas.size() != esperadas.size())
        violacao("the walk gave %zu lines, the reference %zu", copias.linhas.size(), esperadas.size());
    // A heap copy ends at its first NUL: the reference has none left.
    for (size_t i = 0; i < esperadas.size(); i++)
        if (copias.linhas[i] != esperadas[i]) violacao("line %zu from the end differs from the reference", i);

    Visita pedacos = {{}, pararApos};
    r = percorrerPedacosDeTras(f, (int64_t)arquivo.size(), bloco.data(), capacidade, visitarPedaco, &pedacos);
    fclose(f);
    if (r != saidaEsperada) violacao("the walk in place returned %d, expected %d", r, saidaEsperada);
    if (pedacos.linhas != esperadas) violacao("the walk in place differs from the reference");
    return 0;
}
