// The likely cause of a failed check: a code and a text in Portuguese naming the
// specifics, chosen by the validation that saw the evidence, so that the technician
// at the PDV and the support desk read why a check failed, not only that it did.
#pragma once

#include <cstddef>

#include "resultados/resultados.h"

constexpr size_t TAMANHO_TEXTO_CAUSA = 1024;
constexpr size_t TAMANHO_EVIDENCIA_CAUSA = 2048;

// The codes. Settings problems come before what the request saw.
inline constexpr const char CAUSA_CONFIGURACOES_AUSENTES[] = "configuracoes_ausentes";
inline constexpr const char CAUSA_CONFIGURACOES_INVALIDAS[] = "configuracoes_invalidas";
inline constexpr const char CAUSA_CHAVE_DESCONHECIDA[] = "chave_desconhecida";
inline constexpr const char CAUSA_SERVICO_NAO_CONFIGURADO[] = "servico_nao_configurado";
inline constexpr const char CAUSA_NOME_NAO_RESOLVIDO[] = "nome_nao_resolvido";
inline constexpr const char CAUSA_CONEXAO_RECUSADA[] = "conexao_recusada";
inline constexpr const char CAUSA_SEM_RESPOSTA[] = "sem_resposta";
inline constexpr const char CAUSA_CERTIFICADO_DO_SERVIDOR[] = "certificado_do_servidor";
inline constexpr const char CAUSA_TLS_RECUSADO[] = "tls_recusado";
inline constexpr const char CAUSA_CERTIFICADO_DO_CLIENTE[] = "certificado_do_cliente";
inline constexpr const char CAUSA_RESPOSTA_HTTP[] = "resposta_http";
inline constexpr const char CAUSA_RESPOSTA_INVALIDA[] = "resposta_invalida";
inline constexpr const char CAUSA_RELOGIO[] = "relogio";
inline constexpr const char CAUSA_PAGINA_ALTERADA[] = "pagina_alterada";
inline constexpr const char CAUSA_SYSLOG_NAO_CHEGOU[] = "syslog_nao_chegou";
inline constexpr const char CAUSA_CLIENTE_INATIVO[] = "cliente_inativo";
inline constexpr const char CAUSA_ARQUIVOS_AUSENTES[] = "arquivos_ausentes";
inline constexpr const char CAUSA_VALORES_AUSENTES[] = "valores_ausentes";
inline constexpr const char CAUSA_CONFIGURACAO_CLIENTE[] = "configuracao_cliente";
inline constexpr const char CAUSA_CHAVE_PSK[] = "chave_psk";
inline constexpr const char CAUSA_CONEXOES_FALHANDO[] = "conexoes_falhando";
inline constexpr const char CAUSA_ENVIOS_FALHANDO[] = "envios_falhando";
inline constexpr const char CAUSA_LOG_DO_CLIENTE[] = "log_do_cliente";
// Beyond the list: the client is not installed where the checks look for it, a
// transfer failed in a way none of the codes above names, and the program itself
// could not finish the check (no memory, an internal fault).
inline constexpr const char CAUSA_CLIENTE_NAO_INSTALADO[] = "cliente_nao_instalado";
inline constexpr const char CAUSA_FALHA_DE_TRANSFERENCIA[] = "falha_de_transferencia";
inline constexpr const char CAUSA_ERRO_INTERNO[] = "erro_interno";

// Names the likely cause of this outcome's failure, with the formatted text; the
// evidence (may be NULL) goes to the data log with it. A later call replaces it.
PLAT_FORMATO_PRINTF(4, 5)
void definirCausa(StructDeResultadoValidacao* resultado, const char* codigo, const char* evidencia,
                  const char* formato, ...);
// A cause that lists items (the missing files, the missing values): the failed
// outcomes of one check with the same code are told as one cause, the prefix of the
// first followed by the items of all, joined by ", ".
void definirCausaDeItem(StructDeResultadoValidacao* resultado, const char* codigo, const char* prefixo,
                        const char* item);
// Releases what the outcome holds of its cause.
void liberarCausa(StructDeResultadoValidacao* resultado);

// The cause of a failed check, from its failed outcomes: the first that names one;
// "erro_interno" when none does. The text goes into texto (TAMANHO_TEXTO_CAUSA bytes),
// the evidence into evidencia (TAMANHO_EVIDENCIA_CAUSA bytes).
const char* causaDoCheck(const StructTestRealizados* realizados, char* texto, char* evidencia);
// Writes the cause where the technician and support read it: a main-log line (so on
// the console too) and two data-log entries, the cause and its evidence.
void registrarCausa(const char* codigo, const char* texto, const char* evidencia);
