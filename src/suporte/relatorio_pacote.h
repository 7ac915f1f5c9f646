// The report of a support bundle, kept as one JSON object: the --json form prints it
// as it is, the one-page text is drawn from it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "suporte/leitor_linhas.h"

struct cJSON;

// Entries of a bundle, in the order the program packs what it reads from.
#define ENTRADA_LOG_MAIN "vexdiagnose.log"
#define ENTRADA_LOG_DIAG "vexdiagnose.diag"
#define ENTRADA_LOG_DATA "vexdiagnose.data"
#define ENTRADA_EXTRATO_OUT "outPutFileDiag.log"
#define ENTRADA_EXTRATO_DUMP "dumpDiag.log"

// Error and warning groups kept per report; the rest are only counted.
constexpr int MAXIMO_GRUPOS = 1000;

// The form of the JSON report, raised when a key changes meaning or goes away (new
// keys may come without it). 1 was the report before the checks of the last run.
constexpr int VERSAO_FORMATO = 2;

// A failed check's likely cause, as the program records it: "Causa provável (CODE):
// TEXT" in the main log after the check's user message, and in the data log from the
// function registrarCausa (line 1; line 2 holds its evidence).
#define PREFIXO_CAUSA "Causa provável ("
#define FUNCAO_CAUSA "registrarCausa"
constexpr size_t TAMANHO_CAUSA = 4096;
// {codigo, texto} of a cause line, or NULL when the text is none.
cJSON* causaDaMensagem(const char* texto, size_t tamanho);

// Kept in the parts only until the report puts the checks together.
#define CHAVE_CHECKS_DO_LOG "checksDoLog"
#define CHAVE_DATAGRAMAS "datagramas"

// The report of the bundle at caminho. NULL, with the reason in motivo, when it is not
// a zip or not a bundle. *danificado is set when part of it could not be read.
cJSON* relatorioDoPacote(const char* caminho, char* motivo, size_t capacidade, int* danificado);

// The parts, each from one entry's lines.
// {inicios, inicio, versao, rodada: {inicio, fim, checks, ultimoCheck, falhas,
// checksDoLog: [{hora, teste, numero, acao, passou, mensagem, causa}]}}
cJSON* resumirLogPrincipal(LeitorLinhas* leitor);
// {linhas, naoReconhecidas: [...], checksFalhos: [...]}; each failed check carries its
// user message.
cJSON* resumirLogDiag(LeitorLinhas* leitor);
// {entradas, danificadas, porNivel, ultimaExecucao: {..., zip, linhasDosExtratos,
// datagramas: [{hora, teste, numero, acao, resultado, mensagem, causa}]}};
// *idDatagramas gets the id the syslog datagram copies carry (a heap text, or NULL).
cJSON* resumirLogDados(LeitorLinhas* leitor, char** idDatagramas);
// {linhas, semData, maisAntiga, maisAntigaIso, maisNova, maisNovaIso, horas}; dump:
// the timestamps are day/month/year.
cJSON* resumirExtrato(LeitorLinhas* leitor, int dump);

// The checks of the last run, put together from the parts (their checksDoLog and
// datagramas taken out of them); *origem names where they were read, or is NULL.
cJSON* checksDaUltimaRodada(cJSON* execucao, cJSON* diag, cJSON* dados, const char** origem);

// A JSON string of the bytes, with each invalid UTF-8 byte replaced by U+FFFD.
cJSON* textoJson(const char* texto, size_t tamanho);
// Seconds within a year of a "Dec 19 05:35:49" timestamp, to order the lines of one
// year's logs; 0 when the text is not one.
int ordinalHoraLog(const char* hora, size_t tamanho, int64_t* ordinal);
