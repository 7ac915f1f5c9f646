#include "platform/plataforma.h"

#include "client/busca_texto.h"
#include "client/configuracao_cliente.h"
#include "client/corte_log.h"
#include "client/taxas.h"
#include "log/log.h"
#include "log/memoria.h"
#include "log/textos.h"
#include "probes/instalacao.h"
#include "resultados/causas.h"
#include "resultados/execucao_check.h"

static const char* const F = "porcentagemSucesso";

// The cut of the output log in the client's folder, or NULL. *semMemoria tells a
// path buffer that could not be had from a log that could not be cut.
static StructCorteLog* corteDoArquivo(const char* pasta, const char* arquivoSaida, int* semMemoria) {
    *semMemoria = 0;
    char* caminho = (char*)logME(1024);
    if (!caminho) {
        *semMemoria = 1;
        return nullptr;
    }
    concat_strings(caminho, 1024, 3, pasta, "\\", arquivoSaida);
    StructCorteLog* corte = getCorteLogLinesValidacoes(caminho);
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

// What the six checks count over one record, in one pass over its lines: per window
// (from the narrowest) the sends and those that went out whole, and per server the
// attempts and the successes. A server the record was not counted for yet (the first
// check, or a server outside the configuration) is counted in one more pass, with
// every configured server not counted yet.
struct ContagemDoServidor {
    const char* servidor;  // within the record of the counts
    int comSucesso;        // the success text fits its buffer
    int tentativas[3], conectadas[3];
};

struct ContagensDasTaxas {
    int envios[3], inteiros[3];
    int quantidade;
    ContagemDoServidor* servidores;
};

static const ContagemDoServidor* acharServidor(const ContagensDasTaxas* c, const char* servidor) {
    for (int i = 0; c && i < c->quantidade; i++)
        if (strcmp(c->servidores[i].servidor, servidor) == 0) return &c->servidores[i];
    return nullptr;
}

// "s_connect: connected " and the server, as the check joins them into its buffer of
// 1024 bytes (without telling the failure again); 0 when it does not fit, and then no
// attempt counts as a success.
static int textoDeSucesso(char* sucesso, const char* servidor) {
    static const char prefixo[] = "s_connect: connected ";
    size_t n = strlen(servidor);
    sucesso[0] = '\0';
    if (sizeof prefixo + n > 1024) return 0;
    memcpy(sucesso, prefixo, sizeof prefixo - 1);
    memcpy(sucesso + sizeof prefixo - 1, servidor, n + 1);
    return 1;
}

// The lines up to the wider of the two windows the checks read.
static int64_t linhasContadas(const StructCorteLog* corte) {
    int64_t fim = corte->pivo8 > corte->pivo2 ? corte->pivo8 : corte->pivo2;
    return fim < corte->quantidadeLinhas ? fim : corte->quantidadeLinhas;
}

struct ServidorNovo {
    BuscaTexto servidor, conectado;
    char sucesso[1024];
};

// 0 without memory for the search tables.
static int contarServidores(const StructCorteLog* corte, ContagensDasTaxas* c, int primeiro, int contarEnvios) {
    int novos = c->quantidade - primeiro;
    ServidorNovo* busca = novos > 0 ? (ServidorNovo*)platMalloc(sizeof(ServidorNovo) * (size_t)novos) : nullptr;
    if (novos > 0 && !busca) return 0;
    for (int k = 0; k < novos; k++) {
        ContagemDoServidor& s = c->servidores[primeiro + k];
        textoDeSucesso(busca[k].sucesso, s.servidor);
        prepararBusca(&busca[k].servidor, s.servidor);
        prepararBusca(&busca[k].conectado, busca[k].sucesso);
    }
    BuscaTexto tentativa, socket, tls, zero;
    prepararBusca(&tentativa, "s_connect");
    prepararBusca(&socket, "sent to socket");
    prepararBusca(&tls, "sent to TLS");
    prepararBusca(&zero, " 0 byte(s)");
    int64_t limites[3] = {corte->pivo30, corte->pivo2, corte->pivo8};
    int64_t fim = linhasContadas(corte);
    for (int64_t i = 0; i < fim; i++) {
        const char* linha = corte->linhas[i];
        size_t tamanho = strlen(linha);
        if (contarEnvios && contemTexto(&socket, linha, tamanho) && contemTexto(&tls, linha, tamanho)) {
            bool inteiro = contemTexto(&zero, linha, tamanho);
            for (int j = 0; j < 3; j++)
                if (i < limites[j]) {
                    c->envios[j]++;
                    if (inteiro) c->inteiros[j]++;
                }
        }
        if (novos == 0 || !contemTexto(&tentativa, linha, tamanho)) continue;
        for (int k = 0; k < novos; k++) {
            ContagemDoServidor& s = c->servidores[primeiro + k];
            if (!contemTexto(&busca[k].servidor, linha, tamanho)) continue;
            bool ok = s.comSucesso && contemTexto(&busca[k].conectado, linha, tamanho);
            for (int j = 0; j < 3; j++)
                if (i < limites[j]) {
                    s.tentativas[j]++;
                    if (ok) s.conectadas[j]++;
                }
        }
    }
    if (busca) platFree(busca);
    return 1;
}

// The counts of the record, with the server among them; NULL without memory.
static const ContagensDasTaxas* contagensDoCorte(StructCorteLog* corte, const char* servidor) {
    ContagensDasTaxas* antigas = (ContagensDasTaxas*)corte->contagens;
    if (antigas && (!servidor || acharServidor(antigas, servidor))) return antigas;
    // The servers to count: those already counted, the configured ones, this one.
    ConnectConfig* config = getConnectConfig();
    int maximo = (antigas ? antigas->quantidade : 0) + (config ? config->count : 0) + 1;
    size_t nomes = 0;
    const char** candidatos = (const char**)platMalloc(sizeof(char*) * (size_t)maximo);
    if (!candidatos) return nullptr;
    int n = 0;
    for (int i = 0; antigas && i < antigas->quantidade; i++) candidatos[n++] = antigas->servidores[i].servidor;
    int primeiro = n;
    for (int i = -1; i < (config ? config->count : 0); i++) {
        const char* nome = i < 0 ? servidor : config->connect[i];
        if (!nome) continue;
        bool repetido = false;
        for (int k = 0; k < n && !repetido; k++) repetido = strcmp(candidatos[k], nome) == 0;
        if (!repetido) candidatos[n++] = nome;
    }
    for (int k = primeiro; k < n; k++) nomes += strlen(candidatos[k]) + 1;
    // One block: the record, the servers, the new names (the old ones move too).
    for (int k = 0; k < primeiro; k++) nomes += strlen(candidatos[k]) + 1;
    size_t tamanho = sizeof(ContagensDasTaxas) + sizeof(ContagemDoServidor) * (size_t)n + nomes;
    ContagensDasTaxas* c = (ContagensDasTaxas*)platMalloc(tamanho);
    if (!c) {
        platFree(candidatos);
        return nullptr;
    }
    memset(c, 0, sizeof(ContagensDasTaxas) + sizeof(ContagemDoServidor) * (size_t)n);
    c->servidores = (ContagemDoServidor*)(c + 1);
    c->quantidade = n;
    char* texto = (char*)(c->servidores + n);
    for (int k = 0; k < n; k++) {
        ContagemDoServidor& s = c->servidores[k];
        if (k < primeiro) s = antigas->servidores[k];
        size_t m = strlen(candidatos[k]) + 1;
        memcpy(texto, candidatos[k], m);
        s.servidor = texto;
        texto += m;
        if (k >= primeiro) {
            char sucesso[1024];
            s.comSucesso = textoDeSucesso(sucesso, s.servidor);
        }
    }
    platFree(candidatos);
    if (antigas) {
        memcpy(c->envios, antigas->envios, sizeof c->envios);
        memcpy(c->inteiros, antigas->inteiros, sizeof c->inteiros);
    }
    if (!contarServidores(corte, c, primeiro, !antigas)) {
        platFree(c);
        return nullptr;
    }
    if (antigas) platFree(antigas);
    corte->contagens = c;
    return c;
}

// Attempts and successes of one server in each window, newest lines first.
static void causaDasConexoes(StructDeResultadoValidacao* resultado, const ContagemDoServidor* s) {
    definirCausa(resultado, CAUSA_CONEXOES_FALHANDO, nullptr,
                 "as conexões do cliente com %s estão falhando: %d de %d tentativas com sucesso nas últimas %s, %d de "
                 "%d nas últimas %s, %d de %d nas últimas %s (firewall ou proxy no caminho?)",
                 s->servidor, s->conectadas[2], s->tentativas[2], nomesJanelas[2], s->conectadas[1], s->tentativas[1],
                 nomesJanelas[1], s->conectadas[0], s->tentativas[0], nomesJanelas[0]);
}

// Sends and sends that went out whole in each window.
static void causaDosEnvios(StructDeResultadoValidacao* resultado, const ContagensDasTaxas* c) {
    definirCausa(resultado, CAUSA_ENVIOS_FALHANDO, nullptr,
                 "os envios do cliente não saem inteiros: %d de %d sem sobra (\" 0 byte(s)\") nas últimas %s, %d de %d "
                 "nas últimas %s, %d de %d nas últimas %s (a conexão cai no meio do envio?)",
                 c->inteiros[2], c->envios[2], nomesJanelas[2], c->inteiros[1], c->envios[1], nomesJanelas[1],
                 c->inteiros[0], c->envios[0], nomesJanelas[0]);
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
    StructCorteLog* corte = corteDoArquivo(pasta, taxa->arquivoSaida, &semMemoria);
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
    const ContagensDasTaxas* contagens = contagensDoCorte(corte, taxa->servidor);
    if (!contagens) return desfecho(resultado, 0, "", RESULT_MEMORY_ALLOCATION_FAILED);
    const ContagemDoServidor* doServidor = acharServidor(contagens, taxa->servidor);
    int tentativas = doServidor->tentativas[janelaDasHoras(taxa->horas)];
    int conectadas = doServidor->conectadas[janelaDasHoras(taxa->horas)];
    float valor = 100.0f;
    if (n > 0 && tentativas > 0) {
        logData(NIVEL_INFO, F, 134, "contadorDeOcorrenciaServidorConnected = %i", conectadas);
        logData(NIVEL_INFO, F, 135, "contadorDeOcorrenciaServidor =  %i", tentativas);
        // Single precision, as the client's own figures are: 53 of 100 gives 52.
        float razao = (float)conectadas / (float)tentativas;
        logData(NIVEL_INFO, F, 138, "porcentagem de sucesso %f", (double)razao);
        valor = razao * 100.0f;
    }
    if (valor > 100.0f) valor = 100.0f;
    int porcentagem = (int)valor;
    logMain("porcentagem %i%%", porcentagem);
    if (porcentagem <= 50) causaDasConexoes(resultado, doServidor);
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
    StructCorteLog* corte = corteDoArquivo(pasta, config->outPutFile, &semMemoria);
    if (!corte && !semMemoria) causaDoLog(resultado, pasta, config->outPutFile);
    free_s(pasta);
    // Without a path buffer the log cannot even be named: told as the connection check tells it.
    if (semMemoria) return desfecho(resultado, 0, "", RESULT_MEMORY_ALLOCATION_FAILED);
    if (!corte) return desfecho(resultado, 0, "CANNOT PARSE LOG FILE", RESULT_INVALID);

    int64_t n = linhasDaJanela(corte, horas);
    const ContagensDasTaxas* contagens = contagensDoCorte(corte, nullptr);
    if (!contagens) return desfecho(resultado, 0, "", RESULT_MEMORY_ALLOCATION_FAILED);
    int envios = contagens->envios[janelaDasHoras(horas)];
    int zeroBytes = contagens->inteiros[janelaDasHoras(horas)];
    float valor = 100.0f;
    if (n > 0 && envios > 0) {
        logData(NIVEL_INFO, F, 49, "contador0Bytes  %i", zeroBytes);
        logData(NIVEL_INFO, F, 50, "contadorDeSend %i", envios);
        float razao = (float)zeroBytes / (float)envios;
        logData(NIVEL_INFO, F, 54, "porcentagem de sucesso %f", (double)razao);
        valor = razao * 100.0f;
    }
    if (valor > 100.0f) valor = 100.0f;
    int porcentagem = (int)valor;
    logMain("porcentagem %i%%", porcentagem);
    if (valor < 50.0f) causaDosEnvios(resultado, contagens);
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
