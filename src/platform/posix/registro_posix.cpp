#include "platform/plataforma.h"
#include "platform/plat_registro.h"
#include "platform/posix/arquivo_reg.h"

#include <sys/stat.h>

#include <memory>
#include <mutex>
#include <new>

// The registry stand-in: HKEY_LOCAL_MACHINE is what the registry export file named by
// VEXDIAGNOSE_REGISTRY holds. No variable or no file: no keys at all, as on a machine
// without the client. The file is read once and its tree kept; it is read again only
// when its path, size or times change, so that each line it cannot read is reported
// once per version of the file.

namespace {

// Windows' codes for what the stand-in can meet.
constexpr long ERRO_HANDLE_INVALIDO = 6;
constexpr long ERRO_SEM_MEMORIA = 14;
constexpr long ERRO_PARAMETRO = 87;

const char VARIAVEL_ARQUIVO[] = "VEXDIAGNOSE_REGISTRY";

struct Assinatura {
    std::string caminho;
    int erro;  // of stat, 0 when it succeeded
    dev_t dispositivo;
    ino_t inode;
    off_t tamanho;
    struct timespec modificacao, mudanca;
};

bool mesmaHora(const struct timespec& a, const struct timespec& b) {
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

bool mesma(const Assinatura& a, const Assinatura& b) {
    return a.caminho == b.caminho && a.erro == b.erro && a.dispositivo == b.dispositivo && a.inode == b.inode &&
           a.tamanho == b.tamanho && mesmaHora(a.modificacao, b.modificacao) && mesmaHora(a.mudanca, b.mudanca);
}

std::mutex trava;
void (*relator)(const char* mensagem) = nullptr;
bool temLida = false;
Assinatura lida;
std::shared_ptr<const ArvoreReg> arvoreLida;  // NULL: the file gave no keys

struct ChaveAberta {
    std::shared_ptr<const ArvoreReg> arvore;  // an open key keeps the tree it was opened in
    const ChaveReg* chave;
};

long falhar(long codigo) {
    errno = (int)codigo;
    return codigo;
}

std::u16string largo(const uint16_t* texto) {
    std::u16string s;
    for (size_t i = 0; texto && texto[i]; i++) s.push_back((char16_t)texto[i]);
    return s;
}

std::string ilegivel(const std::string& caminho, const std::string& motivo) {
    return "arquivo de registro " + caminho + " ilegível (" + motivo + "); nenhuma chave lida";
}

// The whole file; on failure the message says why. Not platLerArquivoInteiro: this
// stands for the system's registry, which takes no block from the program's heap (a
// test's failing allocator must not reach it), and it reads to the end, a pipe too.
bool lerTudo(const std::string& caminho, std::string* bytes, std::string* mensagem) {
    FILE* f = platChamadas.fopen(caminho.c_str(), "rb");
    if (!f) {
        *mensagem = ilegivel(caminho, strerror(errno));
        return false;
    }
    char bloco[65536];
    size_t n;
    while ((n = fread(bloco, 1, sizeof bloco, f)) > 0) bytes->append(bloco, n);
    bool erro = ferror(f) != 0;
    int erroLeitura = errno;
    fclose(f);
    if (erro) *mensagem = ilegivel(caminho, strerror(erroLeitura));
    return !erro;
}

// The tree of the current file, read again when the file changed. Called with the
// lock held; what must be reported goes to relatos.
std::shared_ptr<const ArvoreReg> arvoreAtual(std::vector<std::string>* relatos) {
    const char* variavel = getenv(VARIAVEL_ARQUIVO);
    if (!variavel || !*variavel) return nullptr;
    Assinatura agora{};
    agora.caminho = variavel;
    struct stat st;
    if (stat(variavel, &st) != 0) {
        if (errno == ENOENT || errno == ENOTDIR) return nullptr;  // no file: no client
        agora.erro = errno;
    } else {
        agora.dispositivo = st.st_dev;
        agora.inode = st.st_ino;
        agora.tamanho = st.st_size;
        agora.modificacao = st.st_mtim;
        agora.mudanca = st.st_ctim;
    }
    if (temLida && mesma(agora, lida)) return arvoreLida;
    temLida = true;
    lida = agora;
    arvoreLida = nullptr;
    if (agora.erro) {
        relatos->push_back(ilegivel(agora.caminho, strerror(agora.erro)));
        return nullptr;
    }
    if (S_ISDIR(st.st_mode)) {
        relatos->push_back(ilegivel(agora.caminho, "é uma pasta"));
        return nullptr;
    }
    // A pipe or a device could keep the program waiting for ever.
    if (!S_ISREG(st.st_mode)) {
        relatos->push_back(ilegivel(agora.caminho, "não é um arquivo comum"));
        return nullptr;
    }
    std::string bytes, mensagem;
    if (!lerTudo(agora.caminho, &bytes, &mensagem)) {
        relatos->push_back(mensagem);
        return nullptr;
    }
    auto arvore = std::make_shared<ArvoreReg>();
    if (!regLerExportacao(bytes, agora.caminho, arvore.get(), relatos)) return nullptr;
    arvoreLida = arvore;
    return arvoreLida;
}

}  // namespace

void platRegDefinirRelator(void (*relatar)(const char* mensagem)) {
    std::lock_guard<std::mutex> guarda(trava);
    relator = relatar;
}

long platRegAbrirChave(const uint16_t* caminho, PlatChaveRegistro* chave) {
    if (!chave) return falhar(ERRO_PARAMETRO);
    *chave = nullptr;
    std::vector<std::string> relatos;
    std::shared_ptr<const ArvoreReg> arvore;
    void (*relatar)(const char*);
    {
        std::lock_guard<std::mutex> guarda(trava);
        arvore = arvoreAtual(&relatos);
        relatar = relator;
    }
    // Reported outside the lock: the reporter writes files and may take its time.
    if (relatar)
        for (const std::string& m : relatos) relatar(m.c_str());
    if (!arvore) return falhar(PLAT_REG_NAO_ENCONTRADO);
    auto it = arvore->chaves.find(regCaminhoCanonico(largo(caminho)));
    if (it == arvore->chaves.end()) return falhar(PLAT_REG_NAO_ENCONTRADO);
    void* bloco = platMalloc(sizeof(ChaveAberta));
    if (!bloco) return falhar(ERRO_SEM_MEMORIA);
    *chave = new (bloco) ChaveAberta{arvore, &it->second};
    return PLAT_REG_SUCESSO;
}

long platRegConsultarValor(PlatChaveRegistro chave, const uint16_t* nome, uint32_t* tipo, uint8_t* dados,
                           uint32_t* tamanho) {
    if (!chave) return falhar(ERRO_HANDLE_INVALIDO);
    if (dados && !tamanho) return falhar(ERRO_PARAMETRO);
    const ChaveReg* aberta = ((ChaveAberta*)chave)->chave;
    // No name, or the empty one, is the key's default value, as on Windows.
    auto it = aberta->valores.find(regMaiusculas(largo(nome)));
    if (it == aberta->valores.end()) return falhar(PLAT_REG_NAO_ENCONTRADO);
    const ValorReg& valor = it->second;
    uint32_t necessario = (uint32_t)valor.dados.size();
    if (tipo) *tipo = valor.tipo;
    if (dados && *tamanho < necessario) {
        *tamanho = necessario;
        return falhar(PLAT_REG_MAIS_DADOS);
    }
    if (dados && necessario) memcpy(dados, valor.dados.data(), necessario);
    if (tamanho) *tamanho = necessario;
    return PLAT_REG_SUCESSO;
}

void platRegFecharChave(PlatChaveRegistro chave) {
    if (!chave) return;
    ChaveAberta* aberta = (ChaveAberta*)chave;
    aberta->~ChaveAberta();
    platFree(aberta);
}
