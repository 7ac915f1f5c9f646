#include "platform/plataforma.h"
#include "platform/plat_texto.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "apoio.h"
#include "log/memoria.h"
#include "resultados/causas.h"
#include "resultados/resultados.h"

namespace {

// One validation's outcome as a check leaves it: its code and, when it names one, its
// cause (item: a listing cause).
struct Desfecho {
    int codigo;
    const char* causa;
    const char* texto;
    const char* item;
};

struct Realizado {
    std::vector<StructDeValidacao> descritores;
    StructTestRealizados* realizados;
};

Realizado montar(const std::vector<Desfecho>& desfechos) {
    Realizado r;
    r.descritores.assign(desfechos.size(), StructDeValidacao{});
    r.realizados = (StructTestRealizados*)malloc(sizeof(StructTestRealizados));
    r.realizados->indiceTeste = TESTE_CHK_TLS;
    r.realizados->indiceAcao = ACAO_FILES;
    r.realizados->quantidade = (int)desfechos.size();
    r.realizados->listaDeValidacoesExecutadas =
        (StructValidacaoExecutada*)malloc(sizeof(StructValidacaoExecutada) * desfechos.size());
    for (size_t i = 0; i < desfechos.size(); i++) {
        StructDeResultadoValidacao* o = addStructDeResultadoValidacaoToGlobalArray();
        o->codigo = desfechos[i].codigo;
        if (desfechos[i].causa && desfechos[i].item)
            definirCausaDeItem(o, desfechos[i].causa, desfechos[i].texto, desfechos[i].item);
        else if (desfechos[i].causa)
            definirCausa(o, desfechos[i].causa, "fatos", "%s", desfechos[i].texto);
        r.realizados->listaDeValidacoesExecutadas[i] = {&r.descritores[i], o};
    }
    return r;
}

}  // namespace

TEST(CausaDoCheck, EscolheEJunta) {
    struct Caso {
        const char* nome;
        std::vector<Desfecho> desfechos;
        const char* codigo;
        const char* texto;
    } casos[] = {
        {"a primeira falha com causa",
         {{RESULT_VALID, nullptr, "", nullptr},
          {RESULT_REQUEST_FAILED, CAUSA_SEM_RESPOSTA, "calado", nullptr},
          {RESULT_INVALID, CAUSA_RELOGIO, "relogio", nullptr}},
         CAUSA_SEM_RESPOSTA, "calado"},
        {"itens da mesma causa juntos, em ordem",
         {{RESULT_FILE_NOT_FOUND, CAUSA_ARQUIVOS_AUSENTES, "faltam: ", "a.dll"},
          {RESULT_VALID, nullptr, "", nullptr},
          {RESULT_FILE_NOT_FOUND, CAUSA_ARQUIVOS_AUSENTES, "faltam: ", "b.exe"},
          {RESULT_FILE_NOT_FOUND, CAUSA_ARQUIVOS_AUSENTES, "faltam: ", "c.exe"}},
         CAUSA_ARQUIVOS_AUSENTES, "faltam: a.dll, b.exe, c.exe"},
        {"item de outra causa fica de fora",
         {{RESULT_REGISTRY_KEY_NOT_FOUND, CAUSA_VALORES_AUSENTES, "faltam valores ", "port"},
          {RESULT_FILE_NOT_FOUND, CAUSA_ARQUIVOS_AUSENTES, "faltam: ", "a.dll"},
          {RESULT_REGISTRY_KEY_NOT_FOUND, CAUSA_VALORES_AUSENTES, "faltam valores ", "code"}},
         CAUSA_VALORES_AUSENTES, "faltam valores port, code"},
        // A passed outcome's cause, had it one, is not the check's.
        {"causa de um desfecho que passou",
         {{RESULT_VALID_NOTE, CAUSA_CONEXOES_FALHANDO, "nao", nullptr},
          {RESULT_INVALID, CAUSA_ENVIOS_FALHANDO, "sim", nullptr}},
         CAUSA_ENVIOS_FALHANDO, "sim"},
        {"falha sem causa", {{RESULT_MEMORY_ALLOCATION_FAILED, nullptr, "", nullptr}}, CAUSA_ERRO_INTERNO,
         "o programa não pôde concluir esta verificação (veja o log de dados)"},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        Realizado r = montar(c.desfechos);
        char texto[TAMANHO_TEXTO_CAUSA], evidencia[TAMANHO_EVIDENCIA_CAUSA];
        EXPECT_STREQ(causaDoCheck(r.realizados, texto, evidencia), c.codigo);
        EXPECT_STREQ(texto, c.texto);
        free(r.realizados->listaDeValidacoesExecutadas);
        free(r.realizados);
    }
    // A listing cause that outgrows its text is cut, never written past it.
    std::vector<Desfecho> muitos(300, Desfecho{RESULT_FILE_NOT_FOUND, CAUSA_ARQUIVOS_AUSENTES, "faltam: ",
                                                "um-arquivo-de-nome-longo.dll"});
    Realizado r = montar(muitos);
    char texto[TAMANHO_TEXTO_CAUSA], evidencia[TAMANHO_EVIDENCIA_CAUSA];
    causaDoCheck(r.realizados, texto, evidencia);
    EXPECT_EQ(strlen(texto), TAMANHO_TEXTO_CAUSA - 1);
    free(r.realizados->listaDeValidacoesExecutadas);
    free(r.realizados);
}

TEST(CausaDoCheck, DobraRegistraACausaSobAMensagemDoUsuario) {
    // The fold of a failed check: composed message, user message, then the cause, in
    // the main log; the cause and its evidence in the data log; the result carries it.
    Realizado r = montar({{RESULT_REQUEST_FAILED, CAUSA_CONEXAO_RECUSADA, "recusada em 10.0.0.1 porta 5019", nullptr}});
    r.realizados->indiceTeste = TESTE_CHK_WS;
    r.realizados->indiceAcao = ACAO_POSTWS;
    testing::internal::CaptureStdout();
    TestResultInfo* info = structTestRealizadosToTestResultInfo(r.realizados);
    testing::internal::GetCapturedStdout();
    ASSERT_NE(info, nullptr);
    EXPECT_STREQ(info->causa, CAUSA_CONEXAO_RECUSADA);
    EXPECT_STREQ(info->textoCausa, "recusada em 10.0.0.1 porta 5019");
    std::vector<std::string> main = linhasDe("logs/vexdiagnose.log");
    ASSERT_EQ(main.size(), 4u);
    EXPECT_NE(main[0].find(" # Request failed . "), std::string::npos) << main[0];
    EXPECT_NE(main[1].find(" # Erro ao conectar com o webservice."), std::string::npos) << main[1];
    EXPECT_NE(main[2].find(" # Causa provável (conexao_recusada): recusada em 10.0.0.1 porta 5019"), std::string::npos)
        << main[2];
    EXPECT_NE(main[3].find(" # FINALIZANDO TESTE: chk_ws  ACTION: postws"), std::string::npos) << main[3];
    EXPECT_EQ(contarNoLogDados("[INFO] registrarCausa() - Linha 1 # Causa provável (conexao_recusada): recusada em "
                               "10.0.0.1 porta 5019\n"),
              1);
    EXPECT_EQ(contarNoLogDados("[INFO] registrarCausa() - Linha 2 # Evidência: fatos\n"), 1);
    liberarTestResultInfo(info);

    // A passed check names no cause.
    Realizado passou = montar({{RESULT_VALID, nullptr, "", nullptr}});
    testing::internal::CaptureStdout();
    info = structTestRealizadosToTestResultInfo(passou.realizados);
    testing::internal::GetCapturedStdout();
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->causa, nullptr);
    EXPECT_EQ(info->textoCausa, nullptr);
    EXPECT_EQ(contarNoLogDados("registrarCausa()"), 2);
    liberarTestResultInfo(info);
}

TEST(CausaDoCheck, TextoDeForaFicaNumaLinhaEmUtf8) {
    // A cause names what the run saw: a page's bytes (forged records, a byte cut out of
    // an accented letter), a file name. It is kept escaped in the outcome, in the
    // result, in the main log's line and in both data-log entries.
    const char* visto = "\r\nFeb 01 10:00:00 # FINALIZANDO TESTE: chk_tls  ACTION: files\n\xA7\xC3o";
    const char* escapado = "\\r\\nFeb 01 10:00:00 # FINALIZANDO TESTE: chk_tls  ACTION: files\\n\\xA7\\xC3o";
    Realizado r = montar({{RESULT_INVALID, nullptr, "", nullptr}});
    r.realizados->indiceTeste = TESTE_UPD_TLS;
    r.realizados->indiceAcao = ACAO_HTML_CHECK;
    StructDeResultadoValidacao* o = r.realizados->listaDeValidacoesExecutadas[0].resultado;
    definirCausa(o, CAUSA_PAGINA_ALTERADA, "trecho: \"verifica\xC3\"\x1B", "recebido \"%s\"", visto);
    EXPECT_EQ(std::string(o->textoCausa), std::string("recebido \"") + escapado + "\"");
    EXPECT_STREQ(o->evidenciaCausa, "trecho: \"verifica\\xC3\"\\x1B");
    testing::internal::CaptureStdout();
    TestResultInfo* info = structTestRealizadosToTestResultInfo(r.realizados);
    testing::internal::GetCapturedStdout();
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(std::string(info->textoCausa), std::string("recebido \"") + escapado + "\"");
    std::vector<std::string> main = linhasDe("logs/vexdiagnose.log");
    int causas = 0, finais = 0;
    for (const std::string& l : main) {
        causas += l.find(" # Causa provável (pagina_alterada): recebido \"" + std::string(escapado) + "\"") !=
                  std::string::npos;
        finais += l.compare(15, 22, " # FINALIZANDO TESTE: ") == 0;
    }
    EXPECT_EQ(causas, 1);
    EXPECT_EQ(finais, 1);  // the page's forged record is none
    EXPECT_EQ(contarNoLogDados("registrarCausa() - Linha 1 # Causa provável (pagina_alterada): recebido \"" +
                               std::string(escapado) + "\"\n"),
              1);
    EXPECT_EQ(contarNoLogDados("registrarCausa() - Linha 2 # Evidência: trecho: \"verifica\\xC3\"\\x1B\n"), 1);
    liberarTestResultInfo(info);  // the fold took the performed check over

    // Items joined past the text's size are cut at a whole letter (whichever byte of
    // one the size falls on), and an item of outside bytes is escaped like the rest.
    for (const char* prefixo : {"faltam: ", "faltam:  "}) {
        SCOPED_TRACE(prefixo);
        std::vector<Desfecho> muitos(300, Desfecho{RESULT_FILE_NOT_FOUND, CAUSA_ARQUIVOS_AUSENTES, prefixo, "ççç"});
        muitos[0].item = "a\nb.dll";
        Realizado lista = montar(muitos);
        char texto[TAMANHO_TEXTO_CAUSA], evidencia[TAMANHO_EVIDENCIA_CAUSA];
        causaDoCheck(lista.realizados, texto, evidencia);
        std::string t = texto;
        EXPECT_EQ(t.compare(0, strlen(prefixo) + 12, std::string(prefixo) + "a\\nb.dll, ç"), 0) << t;
        EXPECT_GE(t.size(), TAMANHO_TEXTO_CAUSA - 3);  // a 2-byte letter left out at most
        const unsigned char* p = (const unsigned char*)t.data();
        for (size_t i = 0; i < t.size();) {
            int n = platSequenciaUtf8(p + i, t.size() - i, nullptr);
            ASSERT_GT(n, 0) << "invalid UTF-8 at " << i << " of " << t.size();
            i += (size_t)n;
        }
        free(lista.realizados->listaDeValidacoesExecutadas);
        free(lista.realizados);
    }
}
