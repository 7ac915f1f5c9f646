#include "platform/plataforma.h"

#include <curl/curl.h>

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
    snprintf(texto, tamanho,
             "host %s porta %ld endereço %s; resultado da biblioteca %d (%s); erro do sistema %ld; status HTTP %ld; "
             "TCP conectou: %s; TLS concluído: %s; %.1f s de %ld s de conexão e %ld s de transferência; %llu bytes "
             "recebidos%s%s%s%s; certificado recebido: sujeito \"%s\", emissor \"%s\"%s%s%s%s",
             f->host[0] ? f->host : "(nenhum)", f->porta, f->endereco[0] ? f->endereco : "(nenhum)", f->codigo,
             f->erro[0] ? f->erro : "ok", f->erroSistema, f->httpCode, f->conectou ? "sim" : "não",
             f->tlsConcluido ? "sim" : "não", f->segundos, f->limiteConexao, f->limiteTransferencia,
             (unsigned long long)f->bytesRecebidos, f->tipoConteudo[0] ? "; Content-Type " : "", f->tipoConteudo,
             f->codificacao[0] ? "; Content-Encoding " : "", f->codificacao, f->sujeito, f->emissor,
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

void causaDaTransferencia(StructDeResultadoValidacao* r, ServicoWeb servico, const FatosDaTransferencia* f) {
    if (f && f->codigo == CURLE_OK) return;
    if (causaDasConfiguracoes(r, servico, f) || !f) return;
    char texto[TAMANHO_TEXTO_CAUSA];
    const char* nome = nomeDoServico(servico);
    switch (f->codigo) {
        case CURLE_COULDNT_RESOLVE_HOST:
            snprintf(texto, sizeof texto, "o nome %s (%s) não foi resolvido: verifique o DNS deste PDV ou a chave \"%s\"",
                     f->host, nome, chavesDo(servico)[0]);
            definirComEvidencia(r, f, CAUSA_NOME_NAO_RESOLVIDO, texto);
            return;
        case CURLE_COULDNT_CONNECT:
            snprintf(texto, sizeof texto,
                     "a conexão com %s porta %ld (%s) foi recusada ou não se completou: nada escuta ali ou um firewall "
                     "a bloqueia (%s)",
                     f->host, f->porta, nome, f->erro);
            definirComEvidencia(r, f, CAUSA_CONEXAO_RECUSADA, texto);
            return;
        case CURLE_OPERATION_TIMEDOUT: {
            // The connection limit also covers the TLS handshake; only a transfer that
            // ran its whole span ran out of the transfer limit.
            bool transferencia = esgotouTransferencia(f) != 0;
            snprintf(texto, sizeof texto,
                     "%s porta %ld (%s) não respondeu: esgotou-se o limite %s de %ld s (um firewall ou proxy que "
                     "aceita e se cala?)",
                     f->host, f->porta, nome, transferencia ? "da transferência" : "de conexão",
                     transferencia ? f->limiteTransferencia : f->limiteConexao);
            definirComEvidencia(r, f, CAUSA_SEM_RESPOSTA, texto);
            return;
        }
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
        snprintf(texto, sizeof texto,
                 "o aperto de mão TLS com %s porta %ld (%s) falhou: o servidor, ou algo no caminho, não aceita o "
                 "que o programa exige%s (%s)",
                 f->host, f->porta, nome, servico == SERVICO_UPDATE ? " (TLS 1.3)" : "", f->erro);
        definirComEvidencia(r, f, CAUSA_TLS_RECUSADO, texto);
        return;
    }
    if (f->codigo == CURLE_SSL_CERTPROBLEM || f->codigo == CURLE_SSL_CIPHER) {
        snprintf(texto, sizeof texto, "o certificado ou a chave do cliente não pôde ser usado (%s)", f->erro);
        definirComEvidencia(r, f, CAUSA_CERTIFICADO_DO_CLIENTE, texto);
        return;
    }
    snprintf(texto, sizeof texto, "a requisição a %s porta %ld (%s) falhou: %s", f->host, f->porta, nome, f->erro);
    definirComEvidencia(r, f, CAUSA_FALHA_DE_TRANSFERENCIA, texto);
}

void causaDoStatus(StructDeResultadoValidacao* r, ServicoWeb servico, const FatosDaTransferencia* f) {
    long httpCode = f->httpCode;
    char texto[TAMANHO_TEXTO_CAUSA];
    // A server that asks for the client certificate may answer the missing or
    // unusable one with an error page (400, 495, 496) instead of ending the handshake.
    if (causaDoCertificadoDoCliente(r, servico, f)) return;
    snprintf(texto, sizeof texto, "o %s respondeu com o status HTTP %ld, não 200%s", nomeDoServico(servico), httpCode,
             httpCode == 407 ? " (um proxy pede autenticação)"
             : httpCode == 403 || httpCode == 451 ? " (um proxy ou filtro pode ter bloqueado o pedido)"
                                                   : "");
    definirComEvidencia(r, f, CAUSA_RESPOSTA_HTTP, texto);
}
