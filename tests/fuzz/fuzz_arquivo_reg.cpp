// The registry export reader: the bytes parsed as a file, then the same bytes as the
// registry stand-in's file, queried the way the checks query it. Every key and value
// the parse holds must be found again through the stand-in with the same data.
#include "platform/plataforma.h"
#include "platform/plat_registro.h"
#include "platform/posix/arquivo_reg.h"

#include <string>
#include <vector>

#include "apoio_fuzz.h"
#include "log/memoria.h"
#include "probes/registro.h"

// Keys and values looked up again through the stand-in, at most, per input.
constexpr int CONSULTAS_MAXIMAS = 64;

static std::vector<uint16_t> comZero(const std::u16string& texto) {
    std::vector<uint16_t> s(texto.begin(), texto.end());
    s.push_back(0);
    return s;
}

static bool temZero(const std::u16string& texto) { return texto.find(u'\0') != std::u16string::npos; }

static void conferirPeloRegistro(const ArvoreReg& arvore) {
    int consultas = 0;
    for (const auto& [caminho, chave] : arvore.chaves) {
        if (regCaminhoCanonico(caminho) != caminho) violacao("a key is kept under a path that is not canonical");
        if (temZero(caminho)) continue;
        if (++consultas > CONSULTAS_MAXIMAS) return;
        PlatChaveRegistro aberta = nullptr;
        std::vector<uint16_t> largo = comZero(caminho);
        if (platRegAbrirChave(largo.data(), &aberta) != PLAT_REG_SUCESSO || !aberta)
            violacao("a key of the parse is not found through the registry");
        for (const auto& [nome, valor] : chave.valores) {
            if (regMaiusculas(nome) != nome) violacao("a value is kept under a name that is not upper-cased");
            if (temZero(nome)) continue;
            if (++consultas > CONSULTAS_MAXIMAS) break;
            std::vector<uint16_t> nomeLargo = comZero(nome);
            uint32_t tipo = 0, tamanho = 0;
            if (platRegConsultarValor(aberta, nomeLargo.data(), &tipo, nullptr, &tamanho) != PLAT_REG_SUCESSO ||
                tipo != valor.tipo || tamanho != valor.dados.size())
                violacao("a value's size or type differs through the registry");
            std::vector<uint8_t> dados(tamanho + 1, 0xEE);
            // One byte short asks for more room, with the size that is needed.
            if (tamanho > 0) {
                uint32_t curto = tamanho - 1;
                if (platRegConsultarValor(aberta, nomeLargo.data(), nullptr, dados.data(), &curto) !=
                        PLAT_REG_MAIS_DADOS ||
                    curto != tamanho)
                    violacao("a buffer one byte short is not told to be short");
            }
            uint32_t capacidade = tamanho + 1;
            if (platRegConsultarValor(aberta, nomeLargo.data(), &tipo, dados.data(), &capacidade) !=
                    PLAT_REG_SUCESSO ||
                capacidade != tamanho || (tamanho && memcmp(dados.data(), valor.dados.data(), tamanho) != 0) ||
                dados[tamanho] != 0xEE)
                violacao("a value's data differ through the registry");
        }
        platRegFecharChave(aberta);
    }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* dados, size_t tamanho) {
    prepararFuzz();
    std::string bytes((const char*)dados, tamanho);
    ArvoreReg arvore;
    std::vector<std::string> relatos;
    int lido = regLerExportacao(bytes, "fuzz.reg", &arvore, &relatos);

    // The stand-in reads its file again when the path changes: two names in turn, so
    // that a file rewritten within the clock's step is never taken for the last one.
    static int vez = 0;
    vez ^= 1;
    std::string caminho = escreverNaPasta(vez ? "a.reg" : "b.reg", dados, tamanho);
    setenv("VEXDIAGNOSE_REGISTRY", caminho.c_str(), 1);
    if (lido) conferirPeloRegistro(arvore);

    // The client's values as the checks read them (the id kept process-wide).
    esquecerIdTls();
    obterIdTls();
    static const char* const nomes[] = {"psk_keys", "port", "key", "stt", ""};
    for (const char* nome : nomes) {
        char* valor = getChaveDeRegistro(nome);
        if (valor) free_s(valor);
    }
    esquecerIdTls();
    return 0;
}
