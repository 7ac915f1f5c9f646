#include "platform/plataforma.h"

#include "platform/plat_diario.h"

#include "log/gravacao.h"
#include "log/log.h"

static bool relatar = false;
static long linhasDaExecucao = 0;
static char aviso[1024] = "";

// The files already told about on standard error: once each in a process.
static const int MAXIMO_RELATADOS = 16;
static char relatados[MAXIMO_RELATADOS][128];
static int quantidadeRelatados = 0;

static bool jaRelatado(const char* caminho) {
    for (int i = 0; i < quantidadeRelatados; i++)
        if (strcmp(relatados[i], caminho) == 0) return true;
    if (quantidadeRelatados < MAXIMO_RELATADOS)
        snprintf(relatados[quantidadeRelatados++], sizeof relatados[0], "%s", caminho);
    return false;
}

// Opening a log once a line, as this program used to, cost a millisecond a line under
// Wine and an antivirus scan at each close on a PDV.
static PlatDiario diarios[] = {PLAT_DIARIO_LIMITADO(ARQUIVO_LOG_MAIN, ARQUIVO_LOG_MAIN_ANTIGO, LIMITE_DE_CADA_LOG),
                               PLAT_DIARIO_LIMITADO(ARQUIVO_LOG_DIAG, ARQUIVO_LOG_DIAG_ANTIGO, LIMITE_DE_CADA_LOG),
                               PLAT_DIARIO_LIMITADO(ARQUIVO_LOG_DATA, ARQUIVO_LOG_DATA_ANTIGO, LIMITE_DE_CADA_LOG)};

int acrescentarAoLog(const char* caminho, const char* texto, size_t n) {
    for (PlatDiario& d : diarios)
        if (strcmp(d.caminho, caminho) == 0) return platAcrescentarAoDiario(&d, texto, n);
    return EINVAL;
}

void motivoDaFalha(int erro, char* saida, size_t capacidade) {
    // A link is refused by the program itself; the system's own text for it says little.
    if (erro == ELOOP) snprintf(saida, capacidade, "é uma ligação para outro lugar, que o programa não segue");
    else platTextoDoErro(erro, saida, capacidade);
}

// The folder of a Windows-form path relative to the current folder, as an absolute
// native path: the folder a technician has to look at.
void pastaDoArquivo(const char* caminho, char* saida, size_t capacidade) {
    char atual[1024];
    if (!platPastaAtual(atual, sizeof atual)) snprintf(atual, sizeof atual, ".");
    const char* barra = strrchr(caminho, '\\');
    if (!barra) {
        snprintf(saida, capacidade, "%s", atual);
        return;
    }
    char relativa[1024];
    snprintf(relativa, sizeof relativa, "%.*s", (int)(barra - caminho), caminho);
    char nativa[1024];
    platCaminhoNativo(relativa, nativa, sizeof nativa);
    char separador[2] = {'\\', '\0'};
    platCaminhoNativo(separador, separador, sizeof separador);
    snprintf(saida, capacidade, "%s%s%s", atual, separador, nativa);
}

static const char* nomeDe(const char* caminho) {
    const char* barra = strrchr(caminho, '\\');
    return barra ? barra + 1 : caminho;
}

void relatarFalhaDeGravacao(const char* caminho, int erro) {
    if (!relatar || !caminho) return;
    char pasta[1024], texto[256];
    pastaDoArquivo(caminho, pasta, sizeof pasta);
    motivoDaFalha(erro, texto, sizeof texto);
    if (!aviso[0])
        snprintf(aviso, sizeof aviso, "ATENÇÃO: NÃO FOI POSSÍVEL GRAVAR %s EM %s (%s).", nomeDe(caminho), pasta, texto);
    if (jaRelatado(caminho)) return;
    fprintf(stderr, "vexdiagnose: não foi possível gravar %s na pasta %s: %s\n", nomeDe(caminho), pasta, texto);
    fflush(stderr);
}

int verificarPastaDeLogs() {
    relatar = true;
    // A log already at its bound (left by an older program) is turned over now, the
    // diag log too, which a run may never write.
    for (PlatDiario& d : diarios) platLimitarDiario(&d);
    // The real test of a folder: the main log opened for appending, as every line will.
    int erro = acrescentarAoLog(ARQUIVO_LOG_MAIN, "", 0);
    if (erro == 0) return 1;
    // A link or a folder planted under the main log's name: the folder is not at fault,
    // that one file is.
    if (erro == ELOOP || erro == EISDIR || erro == ENODEV) {
        relatarFalhaDeGravacao("logs\\vexdiagnose.log", erro);
        return 1;
    }
    char pasta[1024], texto[256];
    pastaDoArquivo("logs\\vexdiagnose.log", pasta, sizeof pasta);
    // A plain file named logs: Windows says only that the path is not there, Linux that
    // it is not a folder; what the technician has to know is that a file is in the way.
    if ((erro == ENOENT || erro == ENOTDIR) && platTipoDeEntrada("logs") == PLAT_ENTRADA_ARQUIVO)
        snprintf(texto, sizeof texto, "é um arquivo, não uma pasta");
    else
        motivoDaFalha(erro, texto, sizeof texto);
    fprintf(stderr,
            "vexdiagnose: a pasta de logs %s não aceita os logs: %s; esta execução não deixará log nem pacote de "
            "suporte\n",
            pasta, texto);
    fflush(stderr);
    snprintf(aviso, sizeof aviso, "ATENÇÃO: A PASTA DE LOGS %s NÃO ACEITA GRAVAÇÃO (%s).", pasta, texto);
    // The folder's trouble is told; each log would only say it again.
    jaRelatado("logs\\vexdiagnose.log");
    jaRelatado("logs\\vexdiagnose.diag");
    jaRelatado("logs\\vexdiagnose.data");
    return 0;
}

void anotarLinhaGravada() { linhasDaExecucao++; }
long linhasGravadasNaExecucao() { return linhasDaExecucao; }

const char* avisoDeGravacao() { return aviso[0] ? aviso : nullptr; }

void comecarExecucaoDeGravacao() {
    linhasDaExecucao = 0;
    aviso[0] = '\0';
}

void esquecerFalhasDeGravacao() {
    comecarExecucaoDeGravacao();
    for (PlatDiario& d : diarios) platFecharDiario(&d);
    relatar = false;
    quantidadeRelatados = 0;
}
