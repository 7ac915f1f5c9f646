#include "platform/plataforma.h"
#include "platform/plat_sockets.h"

#include <curl/curl.h>

#include "log/escapar.h"
#include "resultados/causas.h"
#include "settings/configuracoes.h"
#include "web/causas_certificado.h"
#include "web/causas_web.h"
#include "web/cliente_http.h"

// The settings each service's request depends on, its host first.
static const char* const chavesPortal[] = {"hostPortal", "caWebServices", nullptr};
static const char* const chavesPagina[] = {"hostPortal", "paginaIntegridadeEsperada", nullptr};
static const char* const chavesUpdate[] = {"hostUpdate", "certificadoClienteUpdate", "chaveClienteUpdate",
                                           "senhaChaveClienteUpdate", "certificadoCaUpdate", nullptr};
static const char* const chavesColetor[] = {"hostColetorSyslog", nullptr};

static const char* const* chavesDo(ServicoWeb servico) {
    switch (servico) {
        case SERVICO_PORTAL: return chavesPortal;
        case SERVICO_PAGINA: return chavesPagina;
        case SERVICO_UPDATE: return chavesUpdate;
        case SERVICO_COLETOR: return chavesColetor;
    }
    return chavesPortal;
}

const char* nomeDoServico(ServicoWeb servico) {
    switch (servico) {
        case SERVICO_PORTAL: return "portal";
        case SERVICO_PAGINA: return "portal (página de integridade, porta 5010)";
        case SERVICO_UPDATE: return "serviço de atualização";
        case SERVICO_COLETOR: return "coletor de syslog";
    }
    return "serviço";
}

static bool usaChave(ServicoWeb servico, const char* chave) {
    if (!chave) return false;
    for (const char* const* c = chavesDo(servico); *c; c++)
        if (strcmp(*c, chave) == 0) return true;
    return false;
}

void evidenciaDaTransferencia(const FatosDaTransferencia* f, char* texto, size_t tamanho) {
    if (!f) {
        snprintf(texto, tamanho, "nenhuma transferência foi feita");
        return;
    }
    // The connection and the handshake told apart: a port that takes the TCP connection
    // and then fails TLS is not one that nothing answers on.
    char proxy[400] = "";
    if (f->proxy[0])
        snprintf(proxy, sizeof proxy, "; proxy %s (variável %s), resposta do proxy ao CONNECT %ld", f->proxy,
                 f->variavelProxy, f->statusProxy);
    char anunciado[128] = "";
    int n = 0;
    if (f->tamanhoAnunciado >= 0)
        n = snprintf(anunciado, sizeof anunciado, " de %lld anunciados", (long long)f->tamanhoAnunciado);
    if (f->paradoPeloLimite && n >= 0 && (size_t)n < sizeof anunciado)
        snprintf(anunciado + n, sizeof anunciado - (size_t)n, ", leitura parada no limite de %llu bytes do corpo",
                 (unsigned long long)f->limiteDoCorpo);
    snprintf(texto, tamanho,
             "host %s porta %ld endereço %s%s; resultado da biblioteca %d (%s); erro do sistema %ld; status HTTP %ld; "
             "TCP conectou: %s; TLS concluído: %s; %.1f s de %ld s de conexão e %ld s de transferência; %llu bytes "
             "recebidos%s%s%s%s%s%s%s; certificado recebido: sujeito \"%s\", emissor \"%s\"%s%s%s%s",
             f->host[0] ? f->host : "(nenhum)", f->porta, f->endereco[0] ? f->endereco : "(nenhum)", proxy, f->codigo,
             f->erro[0] ? f->erro : "ok", f->erroSistema, f->httpCode, f->conectou ? "sim" : "não",
             f->tlsConcluido ? "sim" : "não", f->segundos, f->limiteConexao, f->limiteTransferencia,
             (unsigned long long)f->bytesRecebidos, anunciado, f->tipoConteudo[0] ? "; Content-Type " : "",
             f->tipoConteudo, f->codificacao[0] ? "; Content-Encoding " : "", f->codificacao,
             f->destino[0] ? "; Location " : "", f->destino, f->sujeito, f->emissor,
             f->verificacao[0] ? "; recusado: " : "", f->verificacao, f->alerta[0] ? "; alerta TLS do servidor: " : "",
             f->alerta);
}

static void definirComEvidencia(StructDeResultadoValidacao* r, const FatosDaTransferencia* f, const char* codigo,
                                const char* texto) {
    char evidencia[TAMANHO_EVIDENCIA_CAUSA];
    evidenciaDaTransferencia(f, evidencia, sizeof evidencia);
    definirCausa(r, codigo, evidencia, "%s", texto);
}

// A settings problem behind the failure: the whole file first, then a key of this
// request, then a mistyped key that should have been one of them. 1 when one was named.
int causaDasConfiguracoes(StructDeResultadoValidacao* r, ServicoWeb servico, const FatosDaTransferencia* f) {
    const char* arquivo = arquivoDeConfiguracoes();
    char texto[TAMANHO_TEXTO_CAUSA];
    for (int i = 0; i < quantidadeProblemasDeConfiguracao(); i++) {
        const ProblemaDeConfiguracao* p = problemaDeConfiguracao(i);
        if (p->tipo == PROBLEMA_ARQUIVO_AUSENTE) {
            snprintf(texto, sizeof texto,
                     "o arquivo de configurações %s não existe: sem ele o %s não tem endereço nem credenciais "
                     "(faça-o a partir de vexdiagnose.exemplo.json)",
                     arquivo, nomeDoServico(servico));
            definirComEvidencia(r, f, CAUSA_CONFIGURACOES_AUSENTES, texto);
            return 1;
        }
        if (p->tipo == PROBLEMA_NAO_E_OBJETO && p->linha) {
            snprintf(texto, sizeof texto,
                     "o arquivo de configurações %s não é um objeto JSON: erro na linha %d, coluna %d", arquivo,
                     p->linha, p->coluna);
            definirComEvidencia(r, f, CAUSA_CONFIGURACOES_INVALIDAS, texto);
            return 1;
        }
        if (p->tipo == PROBLEMA_NAO_E_OBJETO || p->tipo == PROBLEMA_ARQUIVO_ILEGIVEL) {
            snprintf(texto, sizeof texto, "%s", p->texto);
            definirComEvidencia(r, f, CAUSA_CONFIGURACOES_INVALIDAS, texto);
            return 1;
        }
    }
    for (int i = 0; i < quantidadeProblemasDeConfiguracao(); i++) {
        const ProblemaDeConfiguracao* p = problemaDeConfiguracao(i);
        if (p->tipo == PROBLEMA_CHAVE_DESCONHECIDA || !usaChave(servico, p->chave)) continue;
        // A certificate or key that cannot be read is the client certificate's problem.
        bool doCliente = p->tipo == PROBLEMA_ARQUIVO_DA_CHAVE &&
                         (strcmp(p->chave, "certificadoClienteUpdate") == 0 || strcmp(p->chave, "chaveClienteUpdate") == 0);
        definirComEvidencia(r, f, doCliente ? CAUSA_CERTIFICADO_DO_CLIENTE : CAUSA_CONFIGURACOES_INVALIDAS, p->texto);
        return 1;
    }
    for (int i = 0; i < quantidadeProblemasDeConfiguracao(); i++) {
        const ProblemaDeConfiguracao* p = problemaDeConfiguracao(i);
        if (p->tipo != PROBLEMA_CHAVE_DESCONHECIDA || !usaChave(servico, p->chave) || chaveDefinida(p->chave)) continue;
        snprintf(texto, sizeof texto,
                 "a chave \"%s\" do arquivo de configurações %s não é conhecida: seria \"%s\"? (\"%s\" ficou sem valor)",
                 p->nome, arquivo, p->chave, p->chave);
        definirComEvidencia(r, f, CAUSA_CHAVE_DESCONHECIDA, texto);
        return 1;
    }
    const char* host = chavesDo(servico)[0];
    if (!chaveDefinida(host)) {
        snprintf(texto, sizeof texto, "a chave \"%s\" está vazia ou ausente no arquivo de configurações %s: o %s não tem endereço",
                 host, arquivo, nomeDoServico(servico));
        definirComEvidencia(r, f, CAUSA_SERVICO_NAO_CONFIGURADO, texto);
        return 1;
    }
    return 0;
}

// ---------------------------------------------------------------- the way to the service

// ASCII letters compared without regard to case.
static bool contem(const char* texto, const char* trecho) {
    size_t n = strlen(trecho);
    for (const char* t = texto; *t; t++) {
        size_t i = 0;
        while (i < n && t[i] && ((t[i] | 0x20) == (trecho[i] | 0x20))) i++;
        if (i == n) return true;
    }
    return false;
}

// The host as the settings give it is an address, not a name: no resolver was asked.
static bool hostEhEndereco(const char* host) {
    if (host[0] == '[') return true;
    bool digito = false;
    for (const char* c = host; *c; c++) {
        if (*c >= '0' && *c <= '9') digito = true;
        else if (*c != '.') return false;
    }
    return digito;
}

static const char* enderecoOuNenhum(const FatosDaTransferencia* f) { return f->endereco[0] ? f->endereco : "nenhum"; }

// Where the connection went: the host and port asked for, and the address tried or the
// proxy it went through (whose address that then is).
static void alvoDaConexao(const FatosDaTransferencia* f, ServicoWeb servico, char* saida, size_t capacidade) {
    if (f->proxy[0])
        snprintf(saida, capacidade, "%s porta %ld (%s), pelo proxy %s (endereço %s, da variável de ambiente %s)",
                 f->host, f->porta, nomeDoServico(servico), f->proxy, enderecoOuNenhum(f), f->variavelProxy);
    else
        snprintf(saida, capacidade, "%s porta %ld (%s), endereço %s", f->host, f->porta, nomeDoServico(servico),
                 enderecoOuNenhum(f));
}

// The body bytes that came, of how many the answer announced.
static void bytesDaResposta(const FatosDaTransferencia* f, char* saida, size_t capacidade) {
    if (f->tamanhoAnunciado >= 0)
        snprintf(saida, capacidade, "%llu de %lld bytes", (unsigned long long)f->bytesRecebidos,
                 (long long)f->tamanhoAnunciado);
    else
        snprintf(saida, capacidade, "%llu bytes", (unsigned long long)f->bytesRecebidos);
}

// A filtering resolver answers a blocked name with 0.0.0.0 (or ::), an address of no
// server; some sink it on the PDV's own loopback instead, where nothing of the service
// listens. Either way the name did resolve, to somewhere the service is not. 1 when named.
static int causaDoNomeDesviado(StructDeResultadoValidacao* r, ServicoWeb servico, const FatosDaTransferencia* f) {
    if (!f->endereco[0] || f->proxy[0] || hostEhEndereco(f->host)) return 0;
    bool nenhum = strcmp(f->endereco, "0.0.0.0") == 0 || strcmp(f->endereco, "::") == 0;
    bool local = strncmp(f->endereco, "127.", 4) == 0 || strcmp(f->endereco, "::1") == 0;
    size_t n = strlen(f->host);
    bool nomeLocal = strcmp(f->host, "localhost") == 0 || (n > 10 && strcmp(f->host + n - 10, ".localhost") == 0);
    // A service that answers on the PDV's loopback is another story (its certificate, its answer).
    bool semConexao = f->codigo == CURLE_COULDNT_CONNECT || (f->codigo == CURLE_OPERATION_TIMEDOUT && !f->conectou);
    if (!nenhum && !(local && !nomeLocal && semConexao)) return 0;
    char texto[TAMANHO_TEXTO_CAUSA];
    if (nenhum)
        snprintf(texto, sizeof texto,
                 "o nome %s (%s) foi resolvido para %s, endereço que não leva a servidor nenhum: é o que um DNS com "
                 "filtro (bloqueio de sites) responde a um nome bloqueado; libere o nome no filtro ou verifique o DNS "
                 "deste PDV e a chave \"%s\"",
                 f->host, nomeDoServico(servico), f->endereco, chavesDo(servico)[0]);
    else
        snprintf(texto, sizeof texto,
                 "o nome %s (%s) foi resolvido para %s, este próprio PDV, onde nada atende na porta %ld: um DNS com "
                 "filtro ou o arquivo hosts deste PDV desvia o nome; verifique o DNS, o arquivo hosts e a chave \"%s\"",
                 f->host, nomeDoServico(servico), f->endereco, f->porta, chavesDo(servico)[0]);
    definirComEvidencia(r, f, CAUSA_NOME_NAO_RESOLVIDO, texto);
    return 1;
}

// A limit ran out: before any TCP connection (the SYNs went unanswered), after the
// connection but before TLS ended, before any answer, or in the middle of one.
static void causaDoTempo(StructDeResultadoValidacao* r, ServicoWeb servico, const FatosDaTransferencia* f) {
    // The connection limit also covers the TLS handshake; only a transfer that ran its
    // whole span ran out of the transfer limit.
    bool transferencia = esgotouTransferencia(f) != 0;
    const char* qual = transferencia ? "da transferência" : "de conexão";
    long limite = transferencia ? f->limiteTransferencia : f->limiteConexao;
    char alvo[TAMANHO_TEXTO_CAUSA / 2];
    alvoDaConexao(f, servico, alvo, sizeof alvo);
    char texto[TAMANHO_TEXTO_CAUSA];
    if (!f->conectou) {
        snprintf(texto, sizeof texto,
                 "nada respondeu em %s: nenhuma conexão TCP se fez no limite %s de %ld s (os pacotes se perdem no "
                 "caminho: um firewall que os descarta, ou um endereço fora do ar)",
                 alvo, qual, limite);
    } else if (servico != SERVICO_PAGINA && !f->tlsConcluido) {
        snprintf(texto, sizeof texto,
                 "%s aceitou a conexão TCP e se calou: o aperto de mão TLS não terminou no limite %s de %ld s (o "
                 "serviço travou, ou algo no caminho aceita e se cala)",
                 alvo, qual, limite);
    } else if (f->httpCode == 0 && f->bytesRecebidos == 0) {
        snprintf(texto, sizeof texto,
                 "%s aceitou a conexão%s e não respondeu ao pedido: esgotou-se o limite %s de %ld s (o serviço "
                 "travou, ou algo no caminho aceita e se cala)",
                 alvo, f->tlsConcluido ? " e o TLS" : "", qual, limite);
    } else {
        char bytes[80];
        bytesDaResposta(f, bytes, sizeof bytes);
        snprintf(texto, sizeof texto,
                 "a resposta de %s não terminou no limite %s de %ld s: chegaram só %s (status HTTP %ld); a conexão "
                 "é lenta demais ou algo no caminho retém o tráfego",
                 alvo, qual, limite, bytes, f->httpCode);
    }
    definirComEvidencia(r, f, CAUSA_SEM_RESPOSTA, texto);
}

// A proxy of the environment refused the tunnel (its answer to CONNECT). 1 when named.
// Over plain HTTP the proxy's own answer is the request's status: a 407 is its.
static int causaDoProxy(StructDeResultadoValidacao* r, ServicoWeb servico, const FatosDaTransferencia* f) {
    long status = f->statusProxy >= 300 ? f->statusProxy : f->httpCode == 407 ? 407 : 0;
    if (!f->proxy[0] || !status) return 0;
    char texto[TAMANHO_TEXTO_CAUSA];
    if (status == 407)
        snprintf(texto, sizeof texto,
                 "o proxy %s (da variável de ambiente %s) pede usuário e senha (HTTP 407) para abrir a conexão com %s "
                 "porta %ld (%s): o programa não se autentica em proxy; libere esse destino no proxy sem "
                 "autenticação, ou tire a variável",
                 f->proxy, f->variavelProxy, f->host, f->porta, nomeDoServico(servico));
    else
        snprintf(texto, sizeof texto,
                 "o proxy %s (da variável de ambiente %s) recusou abrir a conexão com %s porta %ld (%s): respondeu "
                 "HTTP %ld ao pedido de túnel",
                 f->proxy, f->variavelProxy, f->host, f->porta, nomeDoServico(servico), status);
    definirComEvidencia(r, f, CAUSA_RESPOSTA_HTTP, texto);
    return 1;
}

// The host of a URL, or "" when it has none that can be read.
static void hostDaUrl(const char* url, char* host, size_t capacidade) {
    host[0] = '\0';
    CURLU* partes = curl_url();
    char* lido = nullptr;
    if (partes && curl_url_set(partes, CURLUPART_URL, url, 0) == CURLUE_OK &&
        curl_url_get(partes, CURLUPART_HOST, &lido, 0) == CURLUE_OK && lido)
        snprintf(host, capacidade, "%s", lido);
    if (lido) curl_free(lido);
    if (partes) curl_url_cleanup(partes);
}

// A redirect where the page or the answer should be: to another server it is the
// network that sends the PDV elsewhere (a captive portal's login page, a filter).
static int causaDoRedirecionamento(StructDeResultadoValidacao* r, ServicoWeb servico, const FatosDaTransferencia* f) {
    if (f->httpCode < 300 || f->httpCode > 399 || !f->destino[0]) return 0;
    char host[256];
    hostDaUrl(f->destino, host, sizeof host);
    char texto[TAMANHO_TEXTO_CAUSA];
    if (host[0] && strcmp(host, f->host) != 0)
        snprintf(texto, sizeof texto,
                 "o pedido ao %s foi redirecionado (HTTP %ld) para outro servidor, \"%s\": a rede deste PDV o manda "
                 "para outro lugar (um portal de acesso que pede login, ou um filtro)",
                 nomeDoServico(servico), f->httpCode, f->destino);
    else
        snprintf(texto, sizeof texto, "o %s respondeu com um redirecionamento (HTTP %ld) para \"%s\", não com 200",
                 nomeDoServico(servico), f->httpCode, f->destino);
    definirComEvidencia(r, f, CAUSA_RESPOSTA_HTTP, texto);
    return 1;
}

// The connection broke after it was made: a reset or a close in the middle, a request
// that could not go out whole, a peer that closed without a word. 1 when named.
static int causaDoCorte(StructDeResultadoValidacao* r, ServicoWeb servico, const FatosDaTransferencia* f) {
    char alvo[TAMANHO_TEXTO_CAUSA / 2];
    alvoDaConexao(f, servico, alvo, sizeof alvo);
    char bytes[80];
    bytesDaResposta(f, bytes, sizeof bytes);
    // A reset shows in the library's words for the system's error, or only in the
    // system's error number (a TLS read the library reports as an early end).
    bool reset = contem(f->erro, "reset") || platErroEhReset(f->erroSistema);
    const char* comoCortou = reset ? "foi cortada (TCP reset)" : "foi fechada";
    char texto[TAMANHO_TEXTO_CAUSA];
    const char* codigo = CAUSA_FALHA_DE_TRANSFERENCIA;
    switch (f->codigo) {
        case CURLE_RECV_ERROR:
            if (f->alerta[0]) {
                snprintf(texto, sizeof texto, "%s encerrou a sessão TLS com o alerta \"%s\"", alvo, f->alerta);
                codigo = CAUSA_TLS_RECUSADO;
            } else if (f->httpCode > 0) {
                snprintf(texto, sizeof texto,
                         "a conexão com %s %s no meio da resposta: chegaram %s do corpo, com o status HTTP %ld (o "
                         "serviço ou algo no caminho encerra a conexão)",
                         alvo, comoCortou, bytes, f->httpCode);
            } else {
                snprintf(texto, sizeof texto,
                         "a conexão com %s %s %s, sem resposta ao pedido (o serviço recusa este cliente, ou algo no "
                         "caminho encerra a conexão)",
                         alvo, comoCortou, f->tlsConcluido ? "logo depois do aperto de mão TLS" : "depois de aceita");
            }
            break;
        case CURLE_SEND_ERROR:
            snprintf(texto, sizeof texto,
                     "o pedido a %s não pôde ser enviado inteiro: a conexão %s pelo outro lado (o serviço ou algo no "
                     "caminho encerra a conexão)",
                     alvo, comoCortou);
            break;
        case CURLE_GOT_NOTHING:
            // The library may tell a reset before any answer as an answer that never came.
            if (reset) {
                snprintf(texto, sizeof texto,
                         "a conexão com %s foi cortada (TCP reset) %s, sem resposta ao pedido (o serviço recusa este "
                         "cliente, ou algo no caminho encerra a conexão)",
                         alvo, f->tlsConcluido ? "logo depois do aperto de mão TLS" : "depois de aceita");
                break;
            }
            snprintf(texto, sizeof texto,
                     "%s aceitou a conexão%s e a fechou sem responder nada ao pedido (o serviço recusa o pedido, ou "
                     "algo no caminho encerra a conexão)",
                     alvo, f->tlsConcluido ? " e o TLS" : "");
            break;
        case CURLE_PARTIAL_FILE:
            snprintf(texto, sizeof texto,
                     "a conexão com %s %s no meio da resposta: chegaram %s do corpo, com o status HTTP %ld", alvo,
                     comoCortou, bytes, f->httpCode);
            break;
        case CURLE_WEIRD_SERVER_REPLY:
        case CURLE_UNSUPPORTED_PROTOCOL:
            if (!f->conectou) return 0;
            snprintf(texto, sizeof texto, "a resposta de %s não é HTTP: outro serviço atende nessa porta", alvo);
            codigo = CAUSA_RESPOSTA_INVALIDA;
            break;
        default:
            return 0;
    }
    definirComEvidencia(r, f, codigo, texto);
    return 1;
}

// The handshake failed: a port that answers in the clear, a reset, an alert, or the
// server's TLS that is not what the program asks for.
static void causaDoAperto(StructDeResultadoValidacao* r, ServicoWeb servico, const FatosDaTransferencia* f) {
    char alvo[TAMANHO_TEXTO_CAUSA / 2];
    alvoDaConexao(f, servico, alvo, sizeof alvo);
    char texto[TAMANHO_TEXTO_CAUSA];
    // OpenSSL reads a clear-text answer as a record of a wrong version or length.
    if (contem(f->erro, "wrong version number") || contem(f->erro, "packet length too long"))
        snprintf(texto, sizeof texto,
                 "%s aceitou a conexão TCP, mas não responde em TLS (a resposta é texto puro, como HTTP): ali não há "
                 "TLS; verifique se a porta é a do serviço",
                 alvo);
    else if ((contem(f->erro, "reset") || platErroEhReset(f->erroSistema)) && !f->alerta[0])
        snprintf(texto, sizeof texto,
                 "%s cortou a conexão (TCP reset) no aperto de mão TLS: o servidor, ou algo no caminho, recusa o TLS "
                 "deste cliente",
                 alvo);
    else
        snprintf(texto, sizeof texto,
                 "o aperto de mão TLS com %s falhou: o servidor, ou algo no caminho, não aceita o que o programa "
                 "exige%s%s%s%s",
                 alvo, servico == SERVICO_UPDATE ? " (TLS 1.3)" : "", f->alerta[0] ? " (alerta do servidor: " : "",
                 f->alerta, f->alerta[0] ? ")" : "");
    definirComEvidencia(r, f, CAUSA_TLS_RECUSADO, texto);
}

// The body passed its bound and the reading stopped there: for the page, one far
// bigger than the expected one; for a JSON answer of under a hundred bytes, megabytes.
static void causaDoCorpoSemFim(StructDeResultadoValidacao* r, ServicoWeb servico, const FatosDaTransferencia* f) {
    size_t mostrados = f->tamanhoInicio < 64 ? f->tamanhoInicio : 64;
    char trecho[4 * 64 + 8];
    escaparTrecho(f->inicioDoCorpo, mostrados, trecho, sizeof trecho);
    const char* tipo = f->tipoConteudo[0] ? f->tipoConteudo : "nenhum";
    char texto[TAMANHO_TEXTO_CAUSA];
    if (servico == SERVICO_PAGINA) {
        unsigned long long esperada = (unsigned long long)obterConfiguracoes()->paginaIntegridadeTamanho;
        snprintf(texto, sizeof texto,
                 "a página recebida é muito maior que a esperada: passou de %llu bytes, e a esperada tem %llu; a "
                 "leitura parou aí, com %llu bytes recebidos (Content-Type %s, começo: \"%s\"…): a página de um "
                 "proxy? um fluxo sem fim?",
                 (unsigned long long)f->limiteDoCorpo, esperada, (unsigned long long)f->bytesRecebidos, tipo, trecho);
        definirComEvidencia(r, f, CAUSA_PAGINA_ALTERADA, texto);
        return;
    }
    snprintf(texto, sizeof texto,
             "a resposta do %s é maior que %llu MB, e a que o programa espera tem poucos bytes: a leitura parou aí, com "
             "%llu bytes recebidos (Content-Type %s, começo: \"%s\"…): um fluxo sem fim? algo no caminho que responde "
             "no lugar do serviço?",
             nomeDoServico(servico), (unsigned long long)(f->limiteDoCorpo / (1024 * 1024)),
             (unsigned long long)f->bytesRecebidos, tipo, trecho);
    definirComEvidencia(r, f, CAUSA_RESPOSTA_INVALIDA, texto);
}

void causaDaTransferencia(StructDeResultadoValidacao* r, ServicoWeb servico, const FatosDaTransferencia* f) {
    if (f && f->codigo == CURLE_OK) return;
    if (causaDasConfiguracoes(r, servico, f) || !f) return;
    if (f->paradoPeloLimite) {
        causaDoCorpoSemFim(r, servico, f);
        return;
    }
    if (causaDoNomeDesviado(r, servico, f) || causaDoProxy(r, servico, f)) return;
    char texto[TAMANHO_TEXTO_CAUSA];
    const char* nome = nomeDoServico(servico);
    char alvo[TAMANHO_TEXTO_CAUSA / 2];
    alvoDaConexao(f, servico, alvo, sizeof alvo);
    switch (f->codigo) {
        case CURLE_COULDNT_RESOLVE_HOST:
            snprintf(texto, sizeof texto, "o nome %s (%s) não foi resolvido: verifique o DNS deste PDV ou a chave \"%s\"",
                     f->host, nome, chavesDo(servico)[0]);
            definirComEvidencia(r, f, CAUSA_NOME_NAO_RESOLVIDO, texto);
            return;
        case CURLE_COULDNT_RESOLVE_PROXY:
            snprintf(texto, sizeof texto,
                     "o nome do proxy %s (da variável de ambiente %s deste PDV) não foi resolvido: corrija a variável "
                     "ou tire-a, se o PDV não usa proxy",
                     f->proxy[0] ? f->proxy : "configurado", f->variavelProxy[0] ? f->variavelProxy : "de proxy");
            definirComEvidencia(r, f, CAUSA_NOME_NAO_RESOLVIDO, texto);
            return;
        case CURLE_COULDNT_CONNECT:
            if (f->proxy[0])
                snprintf(texto, sizeof texto,
                         "a conexão com o proxy %s (da variável de ambiente %s, endereço %s) foi rejeitada: o proxy "
                         "que este PDV usa para %s porta %ld (%s) não atende",
                         f->proxy, f->variavelProxy, enderecoOuNenhum(f), f->host, f->porta, nome);
            else
                snprintf(texto, sizeof texto,
                         "a conexão com %s foi rejeitada: nada escuta ali, ou um firewall a rejeita", alvo);
            definirComEvidencia(r, f, CAUSA_CONEXAO_RECUSADA, texto);
            return;
        case CURLE_OPERATION_TIMEDOUT:
            causaDoTempo(r, servico, f);
            return;
        case CURLE_PEER_FAILED_VERIFICATION:
            causaDoCertificadoDoServidor(r, servico, f);
            return;
        default:
            break;
    }
    // The client certificate and key are looked at by themselves: that tells no
    // passphrase, a wrong one and a mismatched pair apart.
    if (causaDoCertificadoDoCliente(r, servico, f)) return;
    if (f->codigo == CURLE_SSL_CONNECT_ERROR) {
        causaDoAperto(r, servico, f);
        return;
    }
    if (f->codigo == CURLE_SSL_CERTPROBLEM || f->codigo == CURLE_SSL_CIPHER) {
        snprintf(texto, sizeof texto, "o certificado ou a chave do cliente não pôde ser usado (%s)", f->erro);
        definirComEvidencia(r, f, CAUSA_CERTIFICADO_DO_CLIENTE, texto);
        return;
    }
    if (causaDoCorte(r, servico, f)) return;
    // None of the above: the library's own words stay in the evidence.
    snprintf(texto, sizeof texto,
             "a requisição a %s falhou de um modo que o programa não distingue (resultado %d da biblioteca HTTP; o "
             "detalhe está na evidência)",
             alvo, f->codigo);
    definirComEvidencia(r, f, CAUSA_FALHA_DE_TRANSFERENCIA, texto);
}

void causaDoStatus(StructDeResultadoValidacao* r, ServicoWeb servico, const FatosDaTransferencia* f) {
    long httpCode = f->httpCode;
    char texto[TAMANHO_TEXTO_CAUSA];
    // A server that asks for the client certificate may answer the missing or
    // unusable one with an error page (400, 495, 496) instead of ending the handshake.
    if (causaDoCertificadoDoCliente(r, servico, f)) return;
    if (causaDoProxy(r, servico, f) || causaDoRedirecionamento(r, servico, f)) return;
    snprintf(texto, sizeof texto, "o %s respondeu com o status HTTP %ld, não 200%s", nomeDoServico(servico), httpCode,
             httpCode == 407 ? " (um proxy pede autenticação)"
             : httpCode == 403 || httpCode == 451 ? " (um proxy ou filtro pode ter bloqueado o pedido)"
                                                   : "");
    definirComEvidencia(r, f, CAUSA_RESPOSTA_HTTP, texto);
}

void causaDaRespostaQueNaoEJson(StructDeResultadoValidacao* r, ServicoWeb servico, const FatosDaTransferencia* f,
                                const char* membro) {
    char evidencia[TAMANHO_EVIDENCIA_CAUSA];
    evidenciaDaTransferencia(f, evidencia, sizeof evidencia);
    const char* tipo = f->tipoConteudo[0] ? f->tipoConteudo : "nenhum";
    char json[160] = "o JSON";
    if (membro) snprintf(json, sizeof json, "o JSON de \"%s\"", membro);
    if (f->bytesRecebidos == 0) {
        definirCausa(r, CAUSA_RESPOSTA_INVALIDA, evidencia, "o %s respondeu 200 sem corpo (0 bytes, Content-Type %s), não com %s",
                     nomeDoServico(servico), tipo, json);
        return;
    }
    // The first 64 bytes tell a block page from a broken answer.
    size_t mostrados = f->tamanhoInicio < 64 ? f->tamanhoInicio : 64;
    char trecho[4 * 64 + 8];
    escaparTrecho(f->inicioDoCorpo, mostrados, trecho, sizeof trecho);
    // A page is told by its type, or by its first byte when a proxy sends one under
    // the type that was asked for.
    size_t primeiro = 0;
    while (primeiro < mostrados && strchr(" \t\r\n", f->inicioDoCorpo[primeiro])) primeiro++;
    bool html = strstr(f->tipoConteudo, "html") != nullptr ||
                (primeiro < mostrados && f->inicioDoCorpo[primeiro] == '<');
    char oQue[200];
    if (html) snprintf(oQue, sizeof oQue, "uma página HTML no lugar d%s", json);
    else if (membro) snprintf(oQue, sizeof oQue, "algo que não é JSON no lugar d%s", json);
    else snprintf(oQue, sizeof oQue, "algo que não é JSON");
    definirCausa(r, CAUSA_RESPOSTA_INVALIDA, evidencia,
                 "o %s respondeu 200 com %s (Content-Type %s, %llu bytes, começo: \"%s\"%s)%s",
                 nomeDoServico(servico), oQue, tipo,
                 (unsigned long long)f->bytesRecebidos, trecho, f->bytesRecebidos > mostrados ? "…" : "",
                 html ? ": uma página de bloqueio ou de manutenção?" : "");
}
