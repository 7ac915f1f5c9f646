#include "platform/plataforma.h"
#include "platform/plat_registro.h"
#include "platform/plat_texto.h"

#include "log/log.h"
#include "log/memoria.h"
#include "log/textos.h"
#include "probes/registro.h"

char* idTls = nullptr;

static const char* const CHAVE_64_BITS = "SOFTWARE\\WOW6432Node\\Norvane\\DEZAVEVUZ";
static const char* const CHAVE_32_BITS = "SOFTWARE\\Norvane\\DEZAVEVUZ";

// Value names and key paths are given to the registry in UTF-16.
constexpr size_t UNIDADES_NOME = 16384;
// The value buffer, of which only TAMANHO_OFERECIDO bytes are offered to the query,
// so that the text always ends in zeros.
constexpr size_t TAMANHO_BUFFER_VALOR = 32766;
constexpr uint32_t TAMANHO_OFERECIDO = 16383;

// What the registry layer could not read of its backing store goes to the data log.
static void relatarRegistro(const char* mensagem) {
    logData(NIVEL_WARNING, "relatarRegistro", __LINE__, "%s", mensagem);
}

PlatChaveRegistro validarChaveDeRegistro() {
    platRegDefinirRelator(relatarRegistro);
    uint16_t caminho64[128], caminho32[128];
    platNarrowParaUtf16(CHAVE_64_BITS, caminho64, 128);
    platNarrowParaUtf16(CHAVE_32_BITS, caminho32, 128);
    PlatChaveRegistro chave = nullptr;
    if (platRegAbrirChave(caminho64, &chave) == PLAT_REG_SUCESSO) return chave;
    logData(NIVEL_WARNING, "validarChaveDeRegistro", 24, "Erro ao procurar a chave de 64 bits: %d", (int)platUltimoErro());
    if (platRegAbrirChave(caminho32, &chave) == PLAT_REG_SUCESSO) return chave;
    logData(NIVEL_ERROR, "validarChaveDeRegistro", 33, "Erro ao procurar a chave de 32 bits: %d", (int)platUltimoErro());
    logData(NIVEL_ERROR, "validarChaveDeRegistro", 34, "retornando null");
    return nullptr;
}

// The narrow copy of the UTF-16LE text in dados up to its first 0 unit. Units up to
// U+00FF become the byte of the same value, as the default locale's conversion gives
// them; a unit above has no such byte and becomes "?", so that the value is still
// returned. The buffer ends in zeros, so the text always ends inside it.
static char* copiaEstreita(const uint8_t* dados, size_t unidadesMaximas) {
    size_t n = 0;
    while (n < unidadesMaximas && (dados[2 * n] | dados[2 * n + 1])) n++;
    char* copia = (char*)platMalloc(n + 1);
    if (!copia) return nullptr;
    for (size_t i = 0; i < n; i++) {
        unsigned unidade = dados[2 * i] | (dados[2 * i + 1] << 8);
        copia[i] = unidade <= 0xFF ? (char)unidade : '?';
    }
    copia[n] = '\0';
    return copia;
}

// Value names compare without case, as the registry compares them.
static int ehValorSecreto(const char* nome) {
    const char* secreto = "psk_keys";
    for (; *nome && *secreto; nome++, secreto++) {
        char c = *nome >= 'A' && *nome <= 'Z' ? (char)(*nome - 'A' + 'a') : *nome;
        if (c != *secreto) return 0;
    }
    return *nome == '\0' && *secreto == '\0';
}

char* getChaveDeRegistro(const char* nome) {
    const char* F = "getChaveDeRegistro";
    uint16_t nomeLargo[UNIDADES_NOME];
    if (!nome || platNarrowParaUtf16(nome, nomeLargo, UNIDADES_NOME) < 0) {
        // No name, or one longer than any value name can be, names no value (and a
        // missing name must not read the key's default value).
        logData(NIVEL_ERROR, F, 78, "Erro ao ler o valor da chave. Código de erro: %d | ", (int)PLAT_REG_NAO_ENCONTRADO);
        logData(NIVEL_ERROR, F, 81, "retornando null");
        return nullptr;
    }
    PlatChaveRegistro chave = validarChaveDeRegistro();
    if (!chave) {
        logData(NIVEL_ERROR, F, 49, "Erro: falha ao validar a chave de registro.");
        logData(NIVEL_ERROR, F, 50, "retornando null");
        return nullptr;
    }
    uint8_t* dados = (uint8_t*)platMalloc(TAMANHO_BUFFER_VALOR);
    if (!dados) {
        platRegFecharChave(chave);
        logData(NIVEL_ERROR, F, 61, "Erro: falha ao alocar memória.\n");
        logData(NIVEL_ERROR, F, 62, "retornando null\n");
        return nullptr;
    }
    memset(dados, 0, TAMANHO_BUFFER_VALOR);
    uint32_t tamanho = TAMANHO_OFERECIDO;
    uint32_t tipo = 0;
    long erro = platRegConsultarValor(chave, nomeLargo, &tipo, dados, &tamanho);
    // Taken at once: nothing may run between the failed query and the reading of its code.
    int ultimoErro = (int)platUltimoErro();
    if (erro == PLAT_REG_SUCESSO) {
        // The data are taken as UTF-16 text, whatever their registry type.
        char* valor = copiaEstreita(dados, TAMANHO_BUFFER_VALOR / 2);
        free_s(dados);
        if (valor && ehValorSecreto(nome)) {
            // The pre-shared key is a secret and the data log ships in the support
            // bundle beside the id that unlocks it: only its length is logged.
            char mascara[4096];
            size_t n = strlen(valor) < sizeof mascara - 1 ? strlen(valor) : sizeof mascara - 1;
            memset(mascara, '*', n);
            mascara[n] = '\0';
            logData(NIVEL_INFO, F, 72, "Valor da chave: %s", mascara);
        } else {
            logData(NIVEL_INFO, F, 72, "Valor da chave: %s", valor ? valor : "(null)");
        }
        platRegFecharChave(chave);
        return valor;
    }
    logData(NIVEL_ERROR, F, 78, "Erro ao ler o valor da chave. Código de erro: %d | ", ultimoErro);
    platRegFecharChave(chave);
    free_s(dados);
    logData(NIVEL_ERROR, F, 81, "retornando null");
    return nullptr;
}

char* obterIdTls() {
    if (idTls) return idTls;
    idTls = getChaveDeRegistro("id");
    return idTls;
}

int idTlsComoInteiro(const char* id) {
    if (!id) return 0;
    const unsigned char* p = (const unsigned char*)id;
    while (ehEspaco(*p)) p++;
    int negativo = 0;
    if (*p == '+' || *p == '-') negativo = *p++ == '-';
    long long valor = 0;
    // Saturates instead of overflowing on an absurdly long id.
    for (; *p >= '0' && *p <= '9'; p++)
        if (valor <= 2147483648LL) valor = valor * 10 + (*p - '0');
    if (negativo) valor = -valor;
    if (valor > 2147483647LL) valor = 2147483647LL;
    if (valor < -2147483648LL) valor = -2147483648LL;
    return (int)valor;
}

void esquecerIdTls() {
    if (idTls) free_s(idTls);
    idTls = nullptr;
}
