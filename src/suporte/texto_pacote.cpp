/*
 * Draws the one-page text from the finished JSON report, without opening the bundle or changing
 * the report. escreverRelatorioTexto prints the sections in a fixed order, from the run's date
 * down to the reading problems, and each section looks up its own keys. The lookups go through
 * campo, texto and numero, which accept missing objects, so a part absent from the bundle becomes
 * a line saying so. Long lists and messages are cut, with a pointer to the JSON form where items
 * are left out.
 */
#include "platform/plataforma.h"

#include <cjson/cJSON.h>

#include "log/log.h"
#include "suporte/relatorio_pacote.h"
#include "suporte/saida_texto.h"
#include "suporte/texto_pacote.h"

// What fits one page; the JSON form has everything.
static const int CHECKS_MOSTRADOS = 10;
static const int GRUPOS_MOSTRADOS = 15;
// In bytes, before escaping; escreverEscapadoCortado moves the cut back to a character boundary.
static const size_t MENSAGEM_MOSTRADA = 300;

// Accepts a null object, so that nested lookups fall through to NULL when a part of the report is
// missing.
static const cJSON* campo(const cJSON* objeto, const char* nome) {
    return objeto ? cJSON_GetObjectItemCaseSensitive(objeto, nome) : nullptr;
}

// The text belongs to the report and lives as long as it does. Missing, null and non-text values
// all give senao, so the result can go straight to a %s.
static const char* texto(const cJSON* objeto, const char* nome, const char* senao = "?") {
    const cJSON* item = campo(objeto, nome);
    return cJSON_IsString(item) ? item->valuestring : senao;
}

// Missing and non-numeric values read as 0, so a caller that must tell "none" from "unknown" has
// to look at the item itself.
static long long numero(const cJSON* objeto, const char* nome) {
    const cJSON* item = campo(objeto, nome);
    return cJSON_IsNumber(item) ? (long long)item->valuedouble : 0;
}

static void escreverNiveis(FILE* saida, const cJSON* porNivel) {
    // The level names serve both as the printed labels and as the keys of porNivel, so the two
    // must stay the same.
    for (int nivel = 0; nivel < 5; nivel++)
        fprintf(saida, "%s%s %lld", nivel ? ", " : "", nomesNiveis[nivel], numero(porNivel, nomesNiveis[nivel]));
}

static void escreverCabecalho(const cJSON* r, FILE* saida) {
    // The date before anything else: a bundle left by an earlier run must read as old.
    const cJSON* iso = campo(r, "dataDaExecucaoIso");
    const cJSON* hora = campo(r, "dataDaExecucao");
    // Three degrees of certainty: a full date, a timestamp whose year could not be found, or
    // nothing at all.
    if (cJSON_IsString(iso)) {
        // Copied because the report is const; the T is then blanked in the copy, and
        // "2024-12-19T05:35:49" prints as "2024-12-19 05:35:49".
        char data[32];
        snprintf(data, sizeof data, "%s", iso->valuestring);
        char* t = strchr(data, 'T');
        if (t) *t = ' ';
        fprintf(saida, "Execução de %s\n", data);
    } else if (cJSON_IsString(hora)) {
        fprintf(saida, "Execução de %s (ano desconhecido)\n", hora->valuestring);
    } else {
        fprintf(saida, "Execução de data desconhecida: nenhum log do pacote a diz\n");
    }
    fprintf(saida, "Pacote de suporte %s (%lld bytes)\n", texto(r, "arquivo"), numero(r, "tamanho"));
    const cJSON* id = campo(r, "idTls");
    if (cJSON_IsString(id)) fprintf(saida, "Id TLS do PDV:  %s (origem: %s)\n", id->valuestring, texto(r, "origemIdTls"));
    else fprintf(saida, "Id TLS do PDV:  desconhecido (o nome do arquivo não é vxe-ID.zip e nenhum datagrama o diz)\n");
    const cJSON* outro = campo(r, "idTlsDatagramas");
    // When the id itself came from the datagrams the two are equal, so the warning shows up only
    // if the file's name gave another id.
    if (cJSON_IsString(id) && cJSON_IsString(outro) && strcmp(outro->valuestring, id->valuestring) != 0)
        fprintf(saida, "                ATENÇÃO: os datagramas do log de dados dizem %s\n", outro->valuestring);
    if (cJSON_IsTrue(campo(r, "truncado")))
        fprintf(saida, "ATENÇÃO:        zip truncado, sem o diretório central: o relatório vem do que os cabeçalhos "
                       "locais ainda têm (veja os problemas no fim)\n");
}

static void escreverExecucao(const cJSON* r, FILE* saida) {
    const cJSON* execucao = campo(r, "execucao");
    // The mode is recorded by the data log and not by the main log, so it can be unknown ("?")
    // while the rest of the line is known.
    const cJSON* modo = campo(campo(campo(r, "logDados"), "ultimaExecucao"), "modo");
    if (!cJSON_IsObject(execucao)) {
        fprintf(saida, "Execução:       sem log principal no pacote\n");
        return;
    }
    fprintf(saida, "Execução:       programa iniciado em %s (versão %s, modo %s; %lld início(s) no log principal)\n",
            texto(execucao, "inicio"), texto(execucao, "versao"), cJSON_IsString(modo) ? modo->valuestring : "?",
            numero(execucao, "inicios"));
    const cJSON* rodada = campo(execucao, "rodada");
    // The round is null or missing when the program started but ran no checks after that, and the
    // line below says so.
    if (cJSON_IsObject(rodada))
        fprintf(saida, "                rodada de checks de %s a %s: %lld check(s), o último %s\n",
                texto(rodada, "inicio"), texto(rodada, "fim", "(sem fim no log)"), numero(rodada, "checks"),
                texto(rodada, "ultimoCheck"));
    else fprintf(saida, "                nenhum check no log principal desde o início\n");
}

static void escreverChecksDaRodada(const cJSON* r, FILE* saida) {
    const cJSON* checks = campo(r, "checks");
    int total = cJSON_GetArraySize(checks), falhos = 0, semVeredito = 0, comCausa = 0;
    const cJSON* c;
    cJSON_ArrayForEach(c, checks) {
        // passou has three states: true, false and null, the last for a check whose verdict the
        // logs don't hold. Null is counted apart, so it is not taken for a failure.
        falhos += cJSON_IsFalse(campo(c, "passou"));
        semVeredito += cJSON_IsNull(campo(c, "passou"));
        comCausa += cJSON_IsObject(campo(c, "causa"));
    }
    fputc('\n', saida);
    // A missing list also has size 0, so this covers both an empty round and a report without the
    // key.
    if (total == 0) {
        fprintf(saida, "Checks da última rodada: nenhum nos logs do pacote\n");
        return;
    }
    fprintf(saida, "Checks da última rodada: %d, %d falho(s)", total, falhos);
    if (semVeredito) fprintf(saida, ", %d sem veredito nos logs", semVeredito);
    fprintf(saida, " (de: %s)\n", texto(r, "origemChecks"));
    // A program that records no causes leaves them all out: said once.
    if (falhos + semVeredito > 0 && comCausa == 0) fputs("  nenhuma causa registrada nos logs\n", saida);
    cJSON_ArrayForEach(c, checks) {
        const cJSON* resultado = campo(c, "resultado");
        const cJSON* passou = campo(c, "passou");
        fprintf(saida, "  %s  %s %s", texto(c, "hora"), texto(c, "teste"), texto(c, "acao"));
        if (cJSON_IsNumber(resultado)) fprintf(saida, "  resultado %lld", (long long)resultado->valuedouble);
        fprintf(saida, "  %s\n", cJSON_IsTrue(passou) ? "passou" : cJSON_IsFalse(passou) ? "FALHOU" : "(sem veredito)");
        // A check that passed needs no explanation; failed ones and those without a verdict go on
        // to their message and cause.
        if (cJSON_IsTrue(passou)) continue;
        fputs("    mensagem: ", saida);
        // Escaped, so that a message with line breaks stays on one output line and keeps the
        // indentation readable.
        escreverEscapadoCortado(saida, texto(c, "mensagem", ""), MENSAGEM_MOSTRADA);
        fputc('\n', saida);
        const cJSON* causa = campo(c, "causa");
        // With no cause in the whole round the line above the list has already said it, and
        // repeating it under each check would only fill the page.
        if (comCausa == 0) continue;
        if (cJSON_IsObject(causa)) {
            fprintf(saida, "    causa:    (%s) ", texto(causa, "codigo"));
            escreverEscapadoCortado(saida, texto(causa, "texto", ""), MENSAGEM_MOSTRADA);
            fputc('\n', saida);
        } else {
            fputs("    causa:    não registrada\n", saida);
        }
    }
}

static void escreverChecks(const cJSON* r, FILE* saida) {
    // This section comes from the diag log, which may hold failures of earlier rounds as well; the
    // previous one shows only the last round, with its passed checks.
    const cJSON* diag = campo(r, "logDiag");
    fputc('\n', saida);
    if (!cJSON_IsObject(diag)) {
        fprintf(saida, "Checks falhos:  sem log diag no pacote\n");
        return;
    }
    const cJSON* checks = campo(diag, "checksFalhos");
    int total = cJSON_GetArraySize(checks), daRodada = 0;
    for (int i = 0; i < total; i++)
        if (cJSON_IsTrue(campo(cJSON_GetArrayItem(checks, i), "daUltimaRodada"))) daRodada++;
    fprintf(saida, "Checks falhos (log diag): %d, %d desta rodada\n", total, daRodada);
    if (total > CHECKS_MOSTRADOS) fprintf(saida, "  ... %d mais antigos (veja --json)\n", total - CHECKS_MOSTRADOS);
    // The log runs from oldest to newest, so the end of the list is shown: of 14 checks, positions
    // 4 to 13 are printed and the line above counts the other 4.
    for (int i = total > CHECKS_MOSTRADOS ? total - CHECKS_MOSTRADOS : 0; i < total; i++) {
        const cJSON* c = cJSON_GetArrayItem(checks, i);
        fprintf(saida, "  %s  %s %s  resultado %lld%s\n", texto(c, "hora"), texto(c, "teste"), texto(c, "acao"),
                numero(c, "resultado"), cJSON_IsTrue(campo(c, "daUltimaRodada")) ? "  (desta rodada)" : "");
        fputs("    mensagem: ", saida);
        escreverEscapadoCortado(saida, texto(c, "mensagem", ""), MENSAGEM_MOSTRADA);
        fputc('\n', saida);
        const char* usuario = texto(c, "mensagemUsuario", "");
        fprintf(saida, "    usuário:  %s\n", *usuario ? usuario : "(nenhuma)");
    }
    long long naoReconhecidas = numero(diag, "naoReconhecidas");
    if (naoReconhecidas) fprintf(saida, "  %lld linha(s) do log diag fora da forma TEST[...] (veja --json)\n", naoReconhecidas);
}

static void escreverDados(const cJSON* r, FILE* saida) {
    const cJSON* dados = campo(r, "logDados");
    fputc('\n', saida);
    if (!cJSON_IsObject(dados)) {
        fprintf(saida, "Log de dados:   ausente do pacote\n");
        return;
    }
    fprintf(saida, "Log de dados:   %lld entradas, %lld danificadas (", numero(dados, "entradas"), numero(dados, "danificadas"));
    escreverNiveis(saida, campo(dados, "porNivel"));
    fputs(")\n", saida);
    const cJSON* ultima = campo(dados, "ultimaExecucao");
    // Without a start in the log, the last run is taken to reach back to the log's beginning, and
    // the default text says that.
    fprintf(saida, "  última execução desde %s: %lld entradas (", texto(ultima, "inicio", "o começo do log"),
            numero(ultima, "entradas"));
    escreverNiveis(saida, campo(ultima, "porNivel"));
    fputs(")\n", saida);
    const cJSON* grupos = campo(ultima, "errosEAvisos");
    int total = cJSON_GetArraySize(grupos);
    fprintf(saida, "  Erros e avisos da última execução (%d mensagens distintas):\n", total);
    // Takes the groups in the order the report gives them; nothing is sorted here.
    for (int i = 0; i < total && i < GRUPOS_MOSTRADOS; i++) {
        const cJSON* g = cJSON_GetArrayItem(grupos, i);
        fprintf(saida, "    %-7s %4lldx %s() linha %lld: ", texto(g, "nivel"), numero(g, "vezes"), texto(g, "funcao"),
                numero(g, "linha"));
        // A tighter cut than for the checks, as the level, count, function and line already take
        // up part of the row.
        escreverEscapadoCortado(saida, texto(g, "mensagem", ""), 160);
        fputc('\n', saida);
    }
    if (total > GRUPOS_MOSTRADOS) fprintf(saida, "    ... mais %d (veja --json)\n", total - GRUPOS_MOSTRADOS);
    // A different remainder from the one above: these entries were beyond the MAXIMO_GRUPOS groups
    // the summary keeps, so the JSON form has only their count.
    if (numero(ultima, "naoAgrupados"))
        fprintf(saida, "    ... e %lld entradas além de %d mensagens distintas\n", numero(ultima, "naoAgrupados"),
                MAXIMO_GRUPOS);
}

static void escreverExtratos(const cJSON* r, FILE* saida) {
    fputs("\nExtratos das 72 horas do cliente:\n", saida);
    const char* nomes[2] = {ENTRADA_EXTRATO_OUT, ENTRADA_EXTRATO_DUMP};
    for (const char* nome : nomes) {
        // Both a missing key and a JSON null give the "absent" line, since neither is an object.
        const cJSON* e = campo(campo(r, "extratos"), nome);
        if (!cJSON_IsObject(e)) {
            fprintf(saida, "  %-20s ausente do pacote\n", nome);
            continue;
        }
        fprintf(saida, "  %-20s %lld linha(s)", nome, numero(e, "linhas"));
        // An extract with no dated line has no oldest timestamp, and the span is left out. horas
        // is used without a null test, so it must be present whenever maisAntiga is a text.
        if (cJSON_IsString(campo(e, "maisAntiga")))
            fprintf(saida, ", de %s a %s (%.1f h)", texto(e, "maisAntiga"), texto(e, "maisNova"),
                    campo(e, "horas")->valuedouble);
        if (numero(e, "semData")) fprintf(saida, ", %lld sem data", numero(e, "semData"));
        fputc('\n', saida);
    }
}

static void escreverEntradas(const cJSON* r, FILE* saida) {
    const cJSON* entradas = campo(r, "entradas");
    fprintf(saida, "\nEntradas do zip (%d):\n", cJSON_GetArraySize(entradas));
    fprintf(saida, "  %-24s %12s %12s\n", "nome", "tamanho", "comprimido");
    const cJSON* e;
    cJSON_ArrayForEach(e, entradas) {
        fprintf(saida, "  %-24s %12lld %12lld", texto(e, "nome"), numero(e, "tamanho"), numero(e, "comprimido"));
        // Only an explicit false marks a cut entry. The bytes actually present can then be
        // compared with the compressed size printed on the same row.
        if (cJSON_IsFalse(campo(e, "inteira")))
            fprintf(saida, "  cortada: %lld bytes comprimidos no arquivo", numero(e, "comprimidoPresente"));
        fputc('\n', saida);
    }
    const cJSON* ausentes = campo(r, "ausentes");
    // Nothing is printed, not even the heading, when no known entry is missing.
    if (cJSON_GetArraySize(ausentes) > 0) {
        fputs("  ausentes:", saida);
        cJSON_ArrayForEach(e, ausentes) fprintf(saida, " %s", e->valuestring);
        fputc('\n', saida);
    }
    const cJSON* problemas = campo(r, "problemas");
    // Printed at the very end, where the header's warning about a truncated zip sends the reader.
    if (cJSON_GetArraySize(problemas) > 0) {
        fputs("\nProblemas na leitura:\n", saida);
        cJSON_ArrayForEach(e, problemas) fprintf(saida, "  %s\n", e->valuestring);
    }
}

void escreverRelatorioTexto(const cJSON* relatorio, FILE* saida) {
    escreverCabecalho(relatorio, saida);
    escreverExecucao(relatorio, saida);
    escreverChecksDaRodada(relatorio, saida);
    escreverChecks(relatorio, saida);
    escreverDados(relatorio, saida);
    escreverExtratos(relatorio, saida);
    escreverEntradas(relatorio, saida);
}
