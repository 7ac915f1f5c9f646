#include "platform/plataforma.h"

#include "client/contagem_taxas.h"
#include "client/configuracao_cliente.h"
#include "client/corte_log.h"
#include "client/porcentagem.h"
#include "client/taxas.h"
#include "log/log.h"
#include "log/memoria.h"
#include "log/textos.h"
#include "probes/instalacao.h"
#include "resultados/causas.h"
#include "resultados/execucao_check.h"

static const char* const F = "porcentagemSucesso";

// The cut of the output log in the client's folder, counted for servidor too when
// it is not NULL, or NULL. *semMemoria tells a path buffer that could not be had from
// a log that could not be cut.
static StructCorteLog* corteDoArquivo(const char* pasta, const char* arquivoSaida, const char* servidor,
                                      int* semMemoria) {
    *semMemoria = 0;
    char* caminho = (char*)logME(1024);
    if (!caminho) {
        *semMemoria = 1;
        return nullptr;
    }
    concat_strings(caminho, 1024, 3, pasta, "\\", arquivoSaida);
    StructCorteLog* corte = getCorteLogLinesValidacoes(caminho, servidor);
    free_s(caminho);
    return corte;
}

// The three windows as the causes tell them, from the narrowest: their spans in hours
// (the rate checks "30m", "2h" and "8h" read the middle and the longest).
static const char* const nomesJanelas[3] = {"5 h", "20 h (a janela de 2h e 30m)", "80 h (a janela de 8h)"};

static void causaSemConfiguracao(StructDeResultadoValidacao* resultado) {
    definirCausa(resultado, CAUSA_CONFIGURACAO_CLIENTE, nullptr,
                 "sem a configuração do cliente (crypto.txt decifrado com o id deste PDV) não há servidores nem log "
                 "a examinar");
}

static void causaDoLog(StructDeResultadoValidacao* resultado, const char* pasta, const char* arquivoSaida) {
    definirCausa(resultado, CAUSA_LOG_DO_CLIENTE, nullptr, "o log do cliente %s\\%s está ausente ou não pôde ser lido",
                 pasta, arquivoSaida ? arquivoSaida : "");
}

// The lines dated ahead of this PDV's clock, which the cut counts as the newest in
// every window (the clock went back since they were written, or is behind now).
// What a technician reads of them, chosen so that it is true and of use: when they
// decide the verdict (the check would pass without them and fails, or the other way)
// they are named; when the check fails with or without them, the failures lie in
// lines dated right and the cause stays the connections' or the sends', told with
// the lines ahead beside it. A check that fails only through them names the clock
// (code relogio): a clock set back breaks TLS (certificates not yet valid) and makes
// the failures look newest. One that passes only through them passes (their
// successes are the newest the client wrote), and the data log tells support so,
// since a passed check names no cause.
static void textoAdiantadas(char* texto, size_t tamanho, const StructCorteLog* corte, const char* verbo) {
    long long h = corte->segundosAdiante / 3600, m = corte->segundosAdiante % 3600 / 60;
    if (corte->adiantadas == 1)
        snprintf(texto, tamanho, "1 linha do log do cliente %sdatada até %lld h %02lld min à frente do relógio deste PDV",
                 verbo, h, m);
    else
        snprintf(texto, tamanho, "%lld linhas do log do cliente %sdatadas até %lld h %02lld min à frente do relógio deste PDV",
                 (long long)corte->adiantadas, verbo, h, m);
}

// The beside-text of a cause whose failures lie in lines dated right: empty without
// lines dated ahead.
static void notaAdiantadas(char* nota, size_t tamanho, const StructCorteLog* corte) {
    nota[0] = '\0';
    if (corte->adiantadas == 1)
        snprintf(nota, tamanho, "; 1 linha datada até %lld h %02lld min à frente do relógio deste PDV conta como a mais nova",
                 (long long)(corte->segundosAdiante / 3600), (long long)(corte->segundosAdiante % 3600 / 60));
    else if (corte->adiantadas > 1)
        snprintf(nota, tamanho,
                 "; %lld linhas datadas até %lld h %02lld min à frente do relógio deste PDV contam como as mais novas",
                 (long long)corte->adiantadas, (long long)(corte->segundosAdiante / 3600),
                 (long long)(corte->segundosAdiante % 3600 / 60));
}

// The check's figure from its counts: 100 without lines or attempts, as the check
// has always said.
static int porcentagemDe(int64_t linhas, int sucessos, int tentativas) {
    if (linhas <= 0 || tentativas <= 0) return 100;
    float valor = porcentagemDeSucesso(sucessos, tentativas, nullptr);
    return valor > 100.0f ? 100 : (int)valor;
}

// Attempts and successes of one server in each window, newest lines first.
static void causaDasConexoes(StructDeResultadoValidacao* resultado, const ContagemDoServidor* s,
                             const StructCorteLog* corte) {
    char nota[256];
    notaAdiantadas(nota, sizeof nota, corte);
    definirCausa(resultado, CAUSA_CONEXOES_FALHANDO, nullptr,
                 "as conexões do cliente com %s estão falhando: %d de %d tentativas com sucesso nas últimas %s, %d de "
                 "%d nas últimas %s, %d de %d nas últimas %s (firewall ou proxy no caminho?)%s",
                 s->servidor, s->conectadas[2], s->tentativas[2], nomesJanelas[2], s->conectadas[1], s->tentativas[1],
                 nomesJanelas[1], s->conectadas[0], s->tentativas[0], nomesJanelas[0], nota);
}

// Sends and sends that went out whole in each window.
static void causaDosEnvios(StructDeResultadoValidacao* resultado, const ContagensDasTaxas* c,
                           const StructCorteLog* corte) {
    char nota[256];
    notaAdiantadas(nota, sizeof nota, corte);
    definirCausa(resultado, CAUSA_ENVIOS_FALHANDO, nullptr,
                 "os envios do cliente não saem inteiros: %d de %d sem sobra (\" 0 byte(s)\") nas últimas %s, %d de %d "
                 "nas últimas %s, %d de %d nas últimas %s (a conexão cai no meio do envio?)%s",
                 c->inteiros[2], c->envios[2], nomesJanelas[2], c->inteiros[1], c->envios[1], nomesJanelas[1],
                 c->inteiros[0], c->envios[0], nomesJanelas[0], nota);
}

// A failure that only the lines dated ahead make: the clock, with the window's
// figures and theirs (what, said as "N de M", they are counts of).
static void causaDoRelogio(StructDeResultadoValidacao* resultado, const StructCorteLog* corte, int janela,
                           const char* oQue, int sucessos, int total, int sucessosAdiante, int totalAdiante) {
    char adiantadas[256];
    textoAdiantadas(adiantadas, sizeof adiantadas, corte, corte->adiantadas == 1 ? "está " : "estão ");
    char evidencia[256];
    snprintf(evidencia, sizeof evidencia, "linhas adiantadas: %lld; a mais adiantada: %lld s; na janela: %d de %d; "
             "nelas: %d de %d", (long long)corte->adiantadas, (long long)corte->segundosAdiante, sucessos, total,
             sucessosAdiante, totalAdiante);
    definirCausa(resultado, CAUSA_RELOGIO, evidencia,
                 "%s: o relógio foi atrasado? Contadas como as mais novas, são elas que fazem a taxa falhar: %d de %d %s "
                 "nas últimas %s, %d de %d nas linhas adiantadas; acerte a data e a hora do PDV",
                 adiantadas, sucessos, total, oQue, nomesJanelas[janela], sucessosAdiante, totalAdiante);
}

// A pass that only the lines dated ahead make, told to support.
static void avisarPassouPelasAdiantadas(const StructCorteLog* corte, int linha, int porcentagemSem) {
    char adiantadas[256];
    textoAdiantadas(adiantadas, sizeof adiantadas, corte, "");
    logData(NIVEL_WARNING, F, linha, "a taxa passou só por causa %s %s: sem elas seria %d%%",
            corte->adiantadas == 1 ? "da" : "das", adiantadas, porcentagemSem);
}

// The window the hours select, as a count's index: exactly 8.0 the longest, anything
// else the middle ("2h" and "30m" read the same counts).
static int janelaDasHoras(float horas) { return horas == 8.0f ? 2 : 1; }

// The window count the hours select: exactly 8.0 the longest, anything else the middle.
static int64_t linhasDaJanela(const StructCorteLog* corte, float horas) {
    return horas == 8.0f ? corte->pivo8 : corte->pivo2;
}

StructDeResultadoValidacao* porcentagemSucessoConexao(StructDeValidacao descritor) {
    StructTaxaConexao* taxa = (StructTaxaConexao*)descritor.argumento;
    StructDeResultadoValidacao* resultado = addStructDeResultadoValidacaoToGlobalArray();
    if (!resultado) return nullptr;
    if (taxa->indice == -1) {
        causaSemConfiguracao(resultado);
        return desfecho(resultado, 0, "CRYPTO", RESULT_INVALID);
    }
    char* pasta = getPathVexTls();
    if (!pasta) {
        causaDaPastaAusente(resultado);
        return desfecho(resultado, 0, "TLS", RESULT_PATH_NOT_FOUND);
    }
    int semMemoria;
    StructCorteLog* corte = corteDoArquivo(pasta, taxa->arquivoSaida, taxa->servidor, &semMemoria);
    if (!corte && !semMemoria) causaDoLog(resultado, pasta, taxa->arquivoSaida);
    free_s(pasta);
    if (semMemoria) return desfecho(resultado, 0, "", RESULT_MEMORY_ALLOCATION_FAILED);
    if (!corte) return desfecho(resultado, 0, "CANNOT PARSE LOG FILE", RESULT_INVALID);

    char sucesso[1024];
    memset(sucesso, 0, sizeof sucesso);
    // A server name too long for the buffer leaves it empty: then no attempt counts
    // as a success.
    concat_strings(sucesso, 1024, 2, "s_connect: connected ", taxa->servidor);
    logData(NIVEL_INFO, F, 91, "concat %s", sucesso);

    int64_t n = linhasDaJanela(corte, taxa->horas);
    // Counts that could not be allocated leave the server uncounted.
    const ContagemDoServidor* doServidor = acharServidor(corte->contagens, taxa->servidor);
    if (!doServidor) return desfecho(resultado, 0, "", RESULT_MEMORY_ALLOCATION_FAILED);
    int tentativas = doServidor->tentativas[janelaDasHoras(taxa->horas)];
    int conectadas = doServidor->conectadas[janelaDasHoras(taxa->horas)];
    float valor = 100.0f;
    if (n > 0 && tentativas > 0) {
        logData(NIVEL_INFO, F, 134, "contadorDeOcorrenciaServidorConnected = %i", conectadas);
        logData(NIVEL_INFO, F, 135, "contadorDeOcorrenciaServidor =  %i", tentativas);
        // Single precision, as the client's own figures are: 53 of 100 gives 52.
        float razao;
        valor = porcentagemDeSucesso(conectadas, tentativas, &razao);
        logData(NIVEL_INFO, F, 138, "porcentagem de sucesso %f", (double)razao);
    }
    if (valor > 100.0f) valor = 100.0f;
    int porcentagem = (int)valor;
    logMain("porcentagem %i%%", porcentagem);
    int janela = janelaDasHoras(taxa->horas);
    int tentativasAdiante = doServidor->tentativas[CONTAGEM_ADIANTADAS];
    int conectadasAdiante = doServidor->conectadas[CONTAGEM_ADIANTADAS];
    int semAdiantadas = porcentagemDe(n - corte->adiantadas, conectadas - conectadasAdiante, tentativas - tentativasAdiante);
    if (porcentagem <= 50 && semAdiantadas > 50) {
        char oQue[1100];
        snprintf(oQue, sizeof oQue, "tentativas de conexão com %s com sucesso", taxa->servidor);
        causaDoRelogio(resultado, corte, janela, oQue, conectadas, tentativas, conectadasAdiante, tentativasAdiante);
    } else if (porcentagem <= 50)
        causaDasConexoes(resultado, doServidor, corte);
    else if (semAdiantadas <= 50)
        avisarPassouPelasAdiantadas(corte, 140, semAdiantadas);
    return desfecho(resultado, porcentagem, taxa->servidor, porcentagem > 50 ? RESULT_VALID_NOTE : RESULT_INVALID);
}

StructDeResultadoValidacao* porcentagemSucessoTroca(StructDeValidacao descritor) {
    float horas = *(float*)descritor.argumento;
    StructDeResultadoValidacao* resultado = addStructDeResultadoValidacaoToGlobalArray();
    if (!resultado) return nullptr;
    char* pasta = getPathVexTls();
    if (!pasta) {
        causaDaPastaAusente(resultado);
        return desfecho(resultado, 0, "TLS", RESULT_PATH_NOT_FOUND);
    }
    ConnectConfig* config = getConnectConfig();
    if (!config) {
        free_s(pasta);
        causaSemConfiguracao(resultado);
        return desfecho(resultado, 0, "CRYPTO", RESULT_INVALID);
    }
    int semMemoria;
    StructCorteLog* corte = corteDoArquivo(pasta, config->outPutFile, nullptr, &semMemoria);
    if (!corte && !semMemoria) causaDoLog(resultado, pasta, config->outPutFile);
    free_s(pasta);
    // Without a path buffer the log cannot even be named: told as the connection check tells it.
    if (semMemoria) return desfecho(resultado, 0, "", RESULT_MEMORY_ALLOCATION_FAILED);
    if (!corte) return desfecho(resultado, 0, "CANNOT PARSE LOG FILE", RESULT_INVALID);

    int64_t n = linhasDaJanela(corte, horas);
    const ContagensDasTaxas* contagens = corte->contagens;
    if (!contagens) return desfecho(resultado, 0, "", RESULT_MEMORY_ALLOCATION_FAILED);
    int envios = contagens->envios[janelaDasHoras(horas)];
    int zeroBytes = contagens->inteiros[janelaDasHoras(horas)];
    float valor = 100.0f;
    if (n > 0 && envios > 0) {
        logData(NIVEL_INFO, F, 49, "contador0Bytes  %i", zeroBytes);
        logData(NIVEL_INFO, F, 50, "contadorDeSend %i", envios);
        float razao;
        valor = porcentagemDeSucesso(zeroBytes, envios, &razao);
        logData(NIVEL_INFO, F, 54, "porcentagem de sucesso %f", (double)razao);
    }
    if (valor > 100.0f) valor = 100.0f;
    int porcentagem = (int)valor;
    logMain("porcentagem %i%%", porcentagem);
    int janela = janelaDasHoras(horas);
    int enviosAdiante = contagens->envios[CONTAGEM_ADIANTADAS];
    int inteirosAdiante = contagens->inteiros[CONTAGEM_ADIANTADAS];
    float semAdiantadas = 100.0f;
    if (n - corte->adiantadas > 0 && envios - enviosAdiante > 0)
        semAdiantadas = porcentagemDeSucesso(zeroBytes - inteirosAdiante, envios - enviosAdiante, nullptr);
    if (valor < 50.0f && semAdiantadas >= 50.0f)
        causaDoRelogio(resultado, corte, janela, "envios sem sobra", zeroBytes, envios, inteirosAdiante, enviosAdiante);
    else if (valor < 50.0f)
        causaDosEnvios(resultado, contagens, corte);
    else if (semAdiantadas < 50.0f)
        avisarPassouPelasAdiantadas(corte, 56, semAdiantadas > 100.0f ? 100 : (int)semAdiantadas);
    return desfecho(resultado, porcentagem, "", valor < 50.0f ? RESULT_INVALID : RESULT_VALID);
}

// An argument record that could not be made still leaves its check a failed result.
static StructDeResultadoValidacao* semArgumento(StructDeValidacao) {
    StructDeResultadoValidacao* resultado = addStructDeResultadoValidacaoToGlobalArray();
    if (!resultado) return nullptr;
    return desfecho(resultado, 0, "", RESULT_MEMORY_ALLOCATION_FAILED);
}

void criarEValidarTls(int32_t indiceAcao, float horas) {
    ConnectConfig* config = getConnectConfig();
    StructTaxaConexao* taxa = (StructTaxaConexao*)logME(sizeof(StructTaxaConexao));
    if (!taxa) {
        StructDeValidacao descritor = {TIPO_ESPECIFICO, nullptr, semArgumento};
        executarCheck(TESTE_SRV_TLS, indiceAcao, &descritor, 1);
        return;
    }
    *taxa = StructTaxaConexao{-1, 0.0f, nullptr, nullptr};
    StructDeValidacao descritor = {TIPO_ESPECIFICO, taxa, porcentagemSucessoConexao};
    if (!config) {
        logData(NIVEL_ERROR, "criarEValidarTls", 215, "config null");
        executarCheck(TESTE_SRV_TLS, indiceAcao, &descritor, 1);
    } else {
        for (int32_t i = 0; i < config->count; i++) {
            *taxa = StructTaxaConexao{i, horas, config->connect[i], config->outPutFile};
            executarCheck(TESTE_SRV_TLS, indiceAcao, &descritor, 1);
        }
    }
    free_s(taxa);
}

void criarEValidarTroca(int32_t indiceAcao, float horas) {
    float* argumento = (float*)logME(sizeof(float));
    if (!argumento) {
        StructDeValidacao descritor = {TIPO_ESPECIFICO, nullptr, semArgumento};
        executarCheck(TESTE_SRV_END, indiceAcao, &descritor, 1);
        return;
    }
    *argumento = horas;
    StructDeValidacao descritor = {TIPO_ESPECIFICO, argumento, porcentagemSucessoTroca};
    executarCheck(TESTE_SRV_END, indiceAcao, &descritor, 1);
    free_s(argumento);
}

void validarTls8h() { criarEValidarTls(ACAO_8H, 8.0f); }
void validarTls2h() { criarEValidarTls(ACAO_2H, 2.0f); }
void validarTls30m() { criarEValidarTls(ACAO_30M, 0.5f); }
void validarTroca8h() { criarEValidarTroca(ACAO_8H, 8.0f); }
void validarTroca2h() { criarEValidarTroca(ACAO_2H, 2.0f); }
void validarTroca30m() { criarEValidarTroca(ACAO_30M, 0.5f); }
