/*
 * Builds the client's state for a test. What goes to disk lands under the scratch folder, with
 * environment variables leading the program to it, while the TLS id goes straight into the
 * process's cache. Log text is only returned, so the caller chooses its file. A failing command
 * marks the test failed without stopping it.
 */
#include "platform/plataforma.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "apoio.h"
#include "apoio_cliente.h"
#include "apoio_registro.h"
#include "log/memoria.h"
#include "probes/registro.h"

std::string criarPastaCliente() {
    std::string programas = pastaDoTeste() + "/pf";
    std::string pasta = programas + "/Norvane/DEZAVEVUZ";
    std::string comando = "mkdir -p '" + pasta + "'";
    if (system(comando.c_str()) != 0) ADD_FAILURE() << "mkdir " << pasta;
    setenv("PROGRAMFILES", programas.c_str(), 1);
    unsetenv("PROGRAMFILES(X86)");
    return pasta;
}

std::string embaralharComFerramenta(const std::string& texto, long long id) {
    std::string ferramentas = std::string(VEX_PASTA_FONTES) + "/tests/tools";
    std::string entrada = pastaDoTeste() + "/plano.bin";
    escreverArquivo(entrada, texto);
    std::string comando = "python3 '" + ferramentas + "/embaralhador.py' " + std::to_string(id) + " '" +
                          entrada + "'";
    FILE* saida = popen(comando.c_str(), "r");
    std::string resultado;
    char bloco[65536];
    size_t n;
    while (saida && (n = fread(bloco, 1, sizeof bloco, saida)) > 0) resultado.append(bloco, n);
    // The exit status tells of a script that failed even after printing something.
    if (!saida || pclose(saida) != 0) ADD_FAILURE() << comando;
    return resultado;
}

void escreverCrypto(const std::string& textoPlano, long long id) {
    std::string pasta = criarPastaCliente();
    escreverArquivo(pasta + "/crypto.txt", embaralharComFerramenta(textoPlano, id) + "\n");
}

void usarIdTls(const char* id) {
    // A null id only empties the cache.
    esquecerIdTls();
    if (id) idTls = mallocString(id);
}

void escreverRegistro(const std::map<std::string, std::string>& valores) {
    std::vector<std::string> linhas = {"", std::string("[HKEY_LOCAL_MACHINE\\") + CHAVE_32 + "]"};
    for (const auto& [nome, valor] : valores) {
        std::string escapado;
        for (char c : valor) {
            // Backslashes and quotes get a backslash before them, as export files write them:
            // C:\pf becomes C:\\pf.
            if (c == '\\' || c == '"') escapado += '\\';
            escapado += c;
        }
        linhas.push_back("\"" + nome + "\"=\"" + escapado + "\"");
    }
    usarRegistro("pdv.reg", reg4(linhas));
}

std::string dataLog(int64_t segundosAtras, bool formaDump, int64_t agora) {
    // tzset fills timezone, the seconds west of UTC in standard time. Subtracting it and
    // formatting with gmtime_r gives local standard time: at UTC-3 it is 10800, so 11:03:11 UTC is
    // written 08:03:11.
    tzset();
    // Standard time: the local fields without daylight saving, as the cuts read them.
    time_t instante = (time_t)((agora ? agora : (int64_t)time(nullptr)) - segundosAtras - (int64_t)timezone);
    struct tm campos;
    gmtime_r(&instante, &campos);
    char texto[64];
    strftime(texto, sizeof texto, formaDump ? "%d/%m/%Y %H:%M:%S" : "%Y.%m.%d %H:%M:%S", &campos);
    return texto;
}

std::string textoLogCliente(const std::vector<std::pair<int64_t, std::string>>& linhas, const std::string& fim,
                            bool formaDump, int64_t agora) {
    // The clock is read once, so that all lines count their age from the same instant.
    if (!agora) agora = (int64_t)time(nullptr);
    std::string texto = "inicio do log do cliente" + fim;
    for (const auto& [segundos, conteudo] : linhas) texto += dataLog(segundos, formaDump, agora) + " " + conteudo + fim;
    return texto;
}
