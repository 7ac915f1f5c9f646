// The likely cause of a failed web request: the settings it depends on first, then
// what the transfer saw (the library's result, the system's error, the certificate
// received, the status).
#pragma once

#include "resultados/resultados.h"
#include "web/cliente_http.h"

enum ServicoWeb {
    SERVICO_PORTAL,   // the arrival query over HTTPS
    SERVICO_PAGINA,   // the integrity page over plain HTTP, port 5010
    SERVICO_UPDATE,   // the update service, mutual TLS 1.3 on port 5019
    SERVICO_COLETOR,  // the syslog collector, UDP 3501
};

// The request got no HTTP answer it could use (the transfer failed): names the cause
// from the settings and the transfer's facts (NULL: no transfer was made).
void causaDaTransferencia(StructDeResultadoValidacao* resultado, ServicoWeb servico, const FatosDaTransferencia* fatos);
// A settings problem behind a failure of this service (the whole file, a key it uses,
// a mistyped key, its host left empty): 1 when one was named. fatos may be NULL.
int causaDasConfiguracoes(StructDeResultadoValidacao* resultado, ServicoWeb servico, const FatosDaTransferencia* fatos);
// The answer came with a status other than 200.
void causaDoStatus(StructDeResultadoValidacao* resultado, ServicoWeb servico, const FatosDaTransferencia* fatos);
// The facts of a transfer in one line, for the evidence (NULL: none was made).
void evidenciaDaTransferencia(const FatosDaTransferencia* fatos, char* texto, size_t tamanho);
// The service's name as the causes tell it.
const char* nomeDoServico(ServicoWeb servico);
// A 200 whose body is not the JSON asked for: what came instead, its type, its size and
// its first bytes (membro, may be NULL: the member the answer should have carried).
void causaDaRespostaQueNaoEJson(StructDeResultadoValidacao* resultado, ServicoWeb servico,
                                const FatosDaTransferencia* fatos, const char* membro);
