#include "platform/plataforma.h"

#include <cjson/cJSON.h>
#include <gtest/gtest.h>

#include "apoio.h"
#include "apoio_servicos.h"
#include "log/memoria.h"
#include "log/textos.h"
#include "probes/registro.h"
#include "resultados/resultados.h"
#include "web/verificacoes_web.h"

namespace {

// Copies the decoded bytes by their count, so the buffer can be released before returning.
std::string decodificar(const char* base64) {
    size_t n = 0;
    char* texto = base64Decode(base64, strlen(base64), &n);
    std::string saida(texto, n);
    free(texto);
    return saida;
}

struct Esperado {
    int32_t codigo;
    int32_t valido;
    std::string texto;  // exact, or a prefix when the row says so
    // When true, only the first texto.size() characters are compared, for answers that are cut or
    // too long to spell out.
    bool prefixo = false;
};

class VerificacoesWeb : public ComServicos {
protected:

    StructDeResultadoValidacao* validarUpdate(FuncaoDeValidacao validar, const char* url = nullptr, bool comJson = true) {
        std::string padrao = "https://" + servicos.endereco;
        cJSON* objeto = nullptr;
        if (comJson) {
            objeto = cJSON_CreateObject();
            cJSON_AddStringToObject(objeto, "m", "get_server_date");
            cJSON_AddStringToObject(objeto, "u", "123456");
        }
        StructRequisicao* requisicao = criarStructRequisicao();
        // The request only points at the text, so padrao is declared at the top of the method to
        // outlive the check.
        requisicao->url = url ? (char*)url : (char*)padrao.c_str();
        requisicao->porta = PORTA_UPDATE;
        requisicao->json = objeto;
        if (url && !*url) requisicao->url = nullptr;
        StructDeResultadoValidacao* r = validar(StructDeValidacao{TIPO_REQUISICAO_WEB, requisicao, validar});
        // The tree is null when comJson is false, which cJSON_Delete accepts.
        cJSON_Delete(objeto);
        free_s(requisicao);
        return r;
    }

    StructDeResultadoValidacao* validarPagina(const std::string& host, const char* porta = ":5010") {
        // Here the port is part of the URL text, unlike the update request with its separate
        // field. The path is spelled exactly as the check run through whrapStackValidarHtml asks
        // for it.
        std::string url = "http://" + host + porta + "/installer_integrity_ckeck.html";
        StructRequisicao* requisicao = criarStructRequisicao();
        requisicao->url = (char*)url.c_str();
        StructDeResultadoValidacao* r = validarHtml(StructDeValidacao{TIPO_REQUISICAO_WEB, requisicao, validarHtml});
        free_s(requisicao);
        return r;
    }

    void conferir(StructDeResultadoValidacao* r, const Esperado& e) {
        // A fatal assertion leaves only this helper, not the test that called it, so a table goes
        // on with its next row.
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->codigo, e.codigo);
        EXPECT_EQ(r->valido, e.valido);
        ASSERT_NE(r->texto, nullptr);
        if (e.prefixo) EXPECT_EQ(std::string(r->texto).substr(0, e.texto.size()), e.texto);
        else EXPECT_EQ(std::string(r->texto), e.texto);
    }
};

// The compact form, as the main log shows it; the body sent to the service is the same JSON with
// line breaks and tabs.
const char* const PEDIDO = R"({"m":"get_server_date","u":"123456"})";

}  // namespace

TEST_F(VerificacoesWeb, PostWsDecidePeloJsonEPeloStatus) {
    // Long enough to pass the limit of the text: "json: ", the object and the status would take 6
    // + 408 + 17 = 431 characters.
    std::string longo(400, 'x');
    struct Caso {
        const char* nome;
        std::string roteiro;
        Esperado esperado;
    };
    const Caso casos[] = {
        {"200 com json", "{}", {RESULT_VALID, 200, ""}},
        {"200 com html", R"({"update": {"corpo": "<html><body>ok</body></html>"}})", {RESULT_REQUEST_FAILED, 200, ""}},
        {"404 com json", R"({"update": {"status": 404, "corpo": "{\"erro\": \"sem rota\"}"}})",
         {RESULT_API_ERROR, 404, "json: {\"erro\":\"sem rota\"}   httpCode : 404"}},
        {"500 sem corpo", R"({"update": {"status": 500, "corpo": ""}})", {RESULT_REQUEST_FAILED, 500, ""}},
        {"servidor so com TLS 1.2", R"({"tls12": ["update"]})", {RESULT_REQUEST_FAILED, 0, ""}},
        {"certificado de outra CA", R"({"outra_ca": ["update"]})", {RESULT_REQUEST_FAILED, 0, ""}},
        // The text holds at most 254 characters.
        {"resposta longa", R"({"update": {"status": 403, "corpo": "{\"m\": \")" + longo + R"(\"}"}})",
         {RESULT_API_ERROR, 403, "json: {\"m\":\"xxx", true}},
    };
    for (const Caso& caso : casos) {
        SCOPED_TRACE(caso.nome);
        ASSERT_TRUE(mudarRoteiro(servicos, caso.roteiro));
        StructDeResultadoValidacao* r = validarUpdate(validarPostWs);
        conferir(r, caso.esperado);
        if (caso.esperado.prefixo) {
            // The cut falls inside the run of x, so the status at the end of the text is lost; it
            // remains available in valido.
            EXPECT_EQ(strlen(r->texto), 254u);
        }
    }
    // All seven rows log their request, whatever the outcome. The four failures counted below are
    // the HTML answer, the empty 500 and the two refused TLS connections.
    EXPECT_EQ(noLogMain("url: https://" + servicos.endereco), 7);
    EXPECT_EQ(noLogMain("porta: 5019"), 7);
    EXPECT_EQ(noLogMain(std::string("json: ") + PEDIDO), 7);
    EXPECT_EQ(noLogMain("json da API igual a 200"), 1);
    EXPECT_EQ(noLogMain("falha na requisição"), 4);
    EXPECT_EQ(noLogMain("json da API diferente de 200: 404"), 1);
}

TEST_F(VerificacoesWeb, PostWsSemUrlOuSemJsonNaoPede) {
    conferir(validarUpdate(validarPostWs, ""), {RESULT_INTERNAL_ERROR, 0, ""});
    conferir(validarUpdate(validarPostWs, nullptr, false), {RESULT_INTERNAL_ERROR, 0, ""});
    conferir(validarUpdate(validarServerDateWs, ""), {RESULT_INTERNAL_ERROR, 0, ""});
    conferir(validarUpdate(validarServerDateWs, nullptr, false), {RESULT_INTERNAL_ERROR, 0, ""});
    // Two of the four calls have no url and two have no JSON, one for each check, and what is
    // missing is still logged as (null).
    EXPECT_EQ(noLogMain("url: (null)"), 2);
    EXPECT_EQ(noLogMain("json: (null)"), 2);
    EXPECT_TRUE(pedidosDe(servicos, "update").empty());
}

TEST_F(VerificacoesWeb, PostWsSemMemoriaParaOTexto) {
    // Fails just the allocation of 255 bytes, the 254 characters of the text plus its NUL. No
    // request may follow, so the check has to obtain this memory before it contacts the service.
    falharAlocacoes([](size_t, size_t tamanho) { return tamanho == 255; });
    StructDeResultadoValidacao* r = validarUpdate(validarPostWs);
    // Put back before the comparisons, which allocate strings of their own.
    restaurarChamadas();
    conferir(r, {RESULT_MEMORY_ALLOCATION_FAILED, 0, ""});
    EXPECT_TRUE(pedidosDe(servicos, "update").empty());
}

TEST_F(VerificacoesWeb, ServerDateWsConfereResultEHora) {
    struct Caso {
        const char* nome;
        std::string roteiro;
        int32_t codigo;
        // The HTTP status when the answer itself was refused (200 with HTML, 503), 1 for an
        // accepted date, and 0 when the JSON was read but its content refused.
        int32_t valido;
    };
    // 14340 and 14460 seconds, one minute on either side of the four hours allowed. The minute
    // leaves room for the time that passes between the server's answer and the comparison.
    const int h3m59 = 3 * 3600 + 59 * 60, h4m01 = 4 * 3600 + 60;
    // The rows also fix the order of the tests: result is judged before message, so a missing
    // "date" counts as a result other than zero, and only a missing "message" is reported as a
    // field not found. The result must be the string "0"; the number 0 and " 0" are refused.
    const Caso casos[] = {
        {"hora certa", "{}", RESULT_VALIDATION_SUCCESSFUL, 1},
        {"3h59 adiantado", R"({"update": {"deslocamento": )" + std::to_string(h3m59) + "}}", RESULT_VALIDATION_SUCCESSFUL, 1},
        {"3h59 atrasado", R"({"update": {"deslocamento": -)" + std::to_string(h3m59) + "}}", RESULT_VALIDATION_SUCCESSFUL, 1},
        {"4h01 adiantado", R"({"update": {"deslocamento": )" + std::to_string(h4m01) + "}}", RESULT_INVALID_TIME, 0},
        {"4h01 atrasado", R"({"update": {"deslocamento": -)" + std::to_string(h4m01) + "}}", RESULT_INVALID_TIME, 0},
        {"message que nao e data", R"({"update": {"message": "ontem"}})", RESULT_INVALID_TIME, 0},
        {"message numerica", R"({"update": {"message": 20240517}})", RESULT_INVALID_TIME, 0},
        {"result numero 0", R"({"update": {"result": 0}})", RESULT_NOT_ZERO, 0},
        {"result 1", R"({"update": {"result": "1"}})", RESULT_NOT_ZERO, 0},
        {"result \" 0\"", R"({"update": {"result": " 0"}})", RESULT_NOT_ZERO, 0},
        {"sem result", R"({"update": {"sem": ["result"]}})", RESULT_NOT_ZERO, 0},
        {"sem date", R"({"update": {"sem": ["date"]}})", RESULT_NOT_ZERO, 0},
        {"sem message", R"({"update": {"sem": ["message"]}})", RESULT_JSON_FIELD_NOT_FOUND, 0},
        {"json que nao e objeto", R"({"update": {"corpo": "[1, 2]"}})", RESULT_NOT_ZERO, 0},
        {"200 com html", R"({"update": {"corpo": "<html></html>"}})", RESULT_REQUEST_FAILED, 200},
        {"503 com json", R"({"update": {"status": 503, "corpo": "{}"}})", RESULT_API_ERROR, 503},
    };
    for (const Caso& caso : casos) {
        SCOPED_TRACE(caso.nome);
        ASSERT_TRUE(mudarRoteiro(servicos, caso.roteiro));
        StructDeResultadoValidacao* r = validarUpdate(validarServerDateWs);
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->codigo, caso.codigo);
        EXPECT_EQ(r->valido, caso.valido);
        // Every answer with a JSON tree is in the text, with its status.
        std::string texto = r->texto;
        if (caso.codigo == RESULT_REQUEST_FAILED) {
            EXPECT_EQ(texto, "");
        } else if (caso.codigo == RESULT_JSON_FIELD_NOT_FOUND) {
            // Here the text opens with the name of the missing field, followed by the answer.
            EXPECT_EQ(texto.rfind(" message. response: {\"date\":{\"result\":\"0\"}}   httpCode : 200", 0), 0u) << texto;
        } else {
            EXPECT_EQ(texto.rfind("json: ", 0), 0u) << texto;
            // The status closes the text even when the content was refused, so a wrong hour still
            // shows 200.
            std::string final = caso.codigo == RESULT_API_ERROR ? "   httpCode : 503" : "   httpCode : 200";
            EXPECT_EQ(texto.substr(texto.size() - final.size()), final) << texto;
        }
    }
    // The six rows are the number 0, "1", " 0", no result, no date and the array, which has no
    // members to look up.
    EXPECT_EQ(noLogMain("campo result diferente de 0"), 6);
    EXPECT_EQ(noLogMain("json da API diferente de 200: 503"), 1);
    EXPECT_EQ(noLogMain("falha na requisição"), 1);
}

TEST_F(VerificacoesWeb, ServerDateWsCortaOTextoEm1023) {
    // 2000 digits are more than the text can hold, so the limit of 1023 characters is reached.
    std::string roteiro = R"({"update": {"message": ")" + std::string(2000, '9') + R"("}})";
    ASSERT_TRUE(mudarRoteiro(servicos, roteiro));
    StructDeResultadoValidacao* r = validarUpdate(validarServerDateWs);
    // The length of the message does not change the verdict: it is not a date, so the time is
    // invalid.
    EXPECT_EQ(r->codigo, RESULT_INVALID_TIME);
    EXPECT_EQ(strlen(r->texto), 1023u);
}

TEST_F(VerificacoesWeb, HtmlSoPassaComAPaginaExata) {
    std::string pagina = lerArquivo(caminhoPagina());
    std::string lf = pagina;
    // Each pass removes one carriage return, so the search from the start comes to an end.
    for (size_t p; (p = lf.find("\r\n")) != std::string::npos;) lf.replace(p, 2, "\n");
    struct Caso {
        const char* nome;
        const char* roteiro;
        Esperado esperado;
    };
    // A difference in line ends alone is enough to refuse the page. The refused page is then
    // quoted between "response: " and one space, which is why an empty page leaves two spaces.
    const Caso casos[] = {
        {"pagina original", "{}", {RESULT_VALID, 1, ""}},
        {"linhas com LF", R"({"pagina": {"forma": "lf"}})", {RESULT_INVALID, 0, "response: " + lf + " "}},
        {"quebra de linha no fim", R"({"pagina": {"forma": "quebra_final"}})",
         {RESULT_INVALID, 0, "response: " + pagina + "\r\n "}},
        {"pagina vazia", R"({"pagina": {"corpo": ""}})", {RESULT_INVALID, 0, "response:  "}},
        {"404", R"({"pagina": {"status": 404}})", {RESULT_INTERNAL_ERROR, 0, ""}},
        {"servidor calado", R"({"silencio": {"pagina": "depois"}})", {RESULT_INTERNAL_ERROR, 0, ""}},
    };
    // The silent server never answers, so a limit of two seconds keeps that row short.
    configurarPara(servicos, {{"tempoLimiteTransferenciaSegundos", "2"}});
    for (const Caso& caso : casos) {
        SCOPED_TRACE(caso.nome);
        ASSERT_TRUE(mudarRoteiro(servicos, caso.roteiro));
        conferir(validarPagina(servicos.endereco), caso.esperado);
    }
    // The main log shows the received page whole in its one record, its line ends
    // written as escapes.
    auto escapada = [](std::string t) {
        // Each line end grows from one character to two, so the search moves on by 2, past the
        // escape just written.
        for (size_t p = 0; (p = t.find_first_of("\r\n", p)) != std::string::npos; p += 2)
            t.replace(p, 1, t[p] == '\r' ? "\\r" : "\\n");
        return t;
    };
    EXPECT_EQ(noLogMain("html invalido: " + escapada(lf)), 1);
    EXPECT_EQ(noLogMain("html invalido: " + escapada(pagina + "\r\n")), 1);
    // This is the empty page. The count is 1 although the two records above begin with the same
    // words, so the whole message is being compared and not its start.
    EXPECT_EQ(noLogMain("html invalido: "), 1);
    // If the page were split over several records, its last line would be one by itself.
    EXPECT_EQ(noLogMain("</html>"), 0);
    EXPECT_EQ(noLogMain("resposta da API diferente de 200: 404"), 1);
    // The silent server sent no status, so 0 is logged in its place.
    EXPECT_EQ(noLogMain("resposta da API diferente de 200: 0"), 1);
}

TEST_F(VerificacoesWeb, HtmlComparaComAPaginaDosAjustes) {
    // Another expected page: the served one no longer matches, and a long answer is cut.
    escreverArquivo(pastaDoTeste() + "/outra.html", "<p>outra</p>");
    configurarPara(servicos, {{"paginaIntegridadeEsperada", pastaDoTeste() + "/outra.html"}});
    conferir(validarPagina(servicos.endereco), {RESULT_INVALID, 0, "response: <!DOCTYPE html>", true});
    // The server now sends the very bytes of the file named in the settings, so the same check
    // passes.
    ASSERT_TRUE(mudarRoteiro(servicos, R"({"pagina": {"corpo": "<p>outra</p>"}})"));
    conferir(validarPagina(servicos.endereco), {RESULT_VALID, 1, ""});
}

TEST_F(VerificacoesWeb, PaginaLongaCortadaCabeNaMensagem) {
    // A replaced page of about 16 KB (a proxy's block page): the composed message holds
    // as much of it as fits with "INVALID  " and " . ", and says where it was cut.
    definirRelatorDeResultados(nullptr);  // the interactive run: the results stay in the store
    // The longest page shown whole: 16382 - 9 - 3 - 10 - 1 = 16359 bytes, where the last 1 is the
    // space that follows the page.
    const size_t inteira = 16382 - strlen("INVALID  ") - strlen(" . ") - strlen("response: ") - 1;
    struct Caso {
        // 16359 bytes must stay whole and 16360 must be cut. The last page is an x and then 9000
        // characters of two bytes, 18001 bytes in all, so a cut that counts bytes alone could fall
        // inside a character.
        std::string pagina;
        bool cortada;
    } casos[] = {
        {std::string(inteira, 'a'), false},
        {std::string(inteira + 1, 'b'), true},
        {std::string(16382, 'c'), true},
        {std::string(20000, 'd'), true},
        {"x" + [] { std::string e; for (int i = 0; i < 9000; i++) e += "\xC3\xA9"; return e; }(), true},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.pagina.size());
        ASSERT_TRUE(mudarRoteiro(servicos, R"({"pagina": {"corpo": ")" + c.pagina + R"("}})"));
        // The store keeps the rows of earlier passes, so the new one is found at the count taken
        // before the run.
        int antes = globalTestResultInfoArrayCount;
        // The interactive run prints to the console; the capture keeps that out of the test's
        // output and its text is discarded.
        testing::internal::CaptureStdout();
        whrapStackValidarHtml();
        testing::internal::GetCapturedStdout();
        ASSERT_EQ(globalTestResultInfoArrayCount, antes + 1);
        TestResultInfo* r = globalTestResultInfoArray[antes];
        EXPECT_EQ(r->falhou, 1);
        std::string mensagem = decodificar(r->mensagem);
        ASSERT_EQ(mensagem.rfind("INVALID  response: ", 0), 0u) << mensagem.substr(0, 80);
        EXPECT_LE(mensagem.size(), 16382u);
        ASSERT_GE(mensagem.size(), 4u);
        // These four characters are the space after the page and the " . " that closes the
        // message. The same 4 is taken off below to isolate the page.
        EXPECT_EQ(mensagem.substr(mensagem.size() - 4), "  . ");
        std::string corpo = mensagem.substr(strlen("INVALID  response: "), mensagem.size() - strlen("INVALID  response: ") - 4);
        if (!c.cortada) {
            EXPECT_EQ(corpo, c.pagina);
            continue;
        }
        // Searched from the end, because the notice follows the part of the page that is shown.
        size_t aviso = corpo.rfind(" [página cortada: ");
        ASSERT_NE(aviso, std::string::npos);
        std::string mostrado = corpo.substr(0, aviso);
        EXPECT_EQ(c.pagina.rfind(mostrado, 0), 0u);  // the page's own start, unchanged
        // Guards against a cut that would keep the message within its limit by throwing away far
        // more of the page than needed.
        EXPECT_GT(mostrado.size(), 16000u);
        // The notice gives the bytes shown and the bytes received, so both numbers must agree with
        // the actual cut.
        EXPECT_EQ(corpo.substr(aviso), " [página cortada: " + std::to_string(mostrado.size()) + " de " +
                                           std::to_string(c.pagina.size()) + " bytes]");
        // No UTF-8 sequence is split at the cut.
        EXPECT_NE((unsigned char)mostrado.back(), 0xC3);
    }
}

TEST_F(VerificacoesWeb, HtmlComHostInalcancavel) {
    // Nothing listens on port 9 of the stand-in's address: the connection is refused.
    conferir(validarPagina(servicos.endereco, ":9"), {RESULT_INTERNAL_ERROR, 0, ""});
    // A refused connection gives no status, so it is logged as 0, like a server that stays silent;
    // the reason is in the data log.
    EXPECT_EQ(noLogMain("resposta da API diferente de 200: 0"), 1);
    EXPECT_EQ(contarNoLogDados("requisicao falhou : Couldn't connect to server\n"), 1);
}

TEST_F(VerificacoesWeb, ChecksGuardamUmaLinhaCadaNoModoInterativo) {
    definirRelatorDeResultados(nullptr);  // the interactive run: the results stay in the store
    // Line ends that differ make the page check fail, so the three rows hold both outcomes while
    // the update checks still pass.
    ASSERT_TRUE(mudarRoteiro(servicos, R"({"pagina": {"forma": "lf"}})"));
    whrapStackValidarPostWs();
    whrapStackValidarServerDateWs();
    whrapStackValidarHtml();
    // Fatal on purpose: the loop below reads three entries and must not run past the stored rows.
    ASSERT_EQ(globalTestResultInfoArrayCount, 3);
    struct Linha {
        const char* teste;
        const char* acao;
        // Takes the check's valido: the status 200 for the post, 1 for the accepted date and 0 for
        // the refused page.
        int32_t resultado;
        int32_t falhou;
        int32_t indiceMensagem;
    };
    const Linha linhas[] = {
        {"chk_ws", "postws", 200, 0, 999},
        {"chk_ws", "wsresult", 1, 0, 999},
        {"upd_tls", "html_check", 0, 1, 5},
    };
    for (int i = 0; i < 3; i++) {
        TestResultInfo* r = globalTestResultInfoArray[i];
        EXPECT_STREQ(r->nomeTeste, linhas[i].teste);
        EXPECT_STREQ(r->nomeAcao, linhas[i].acao);
        EXPECT_EQ(r->resultado, linhas[i].resultado);
        EXPECT_EQ(r->falhou, linhas[i].falhou);
        EXPECT_EQ(r->indiceMensagem, linhas[i].indiceMensagem);
    }
    // Messages are kept in base64 in the store, so they are decoded before being compared.
    EXPECT_EQ(decodificar(globalTestResultInfoArray[0]->mensagem), "validated");
    // Compared only up to the date, which changes with the moment of the run.
    EXPECT_EQ(decodificar(globalTestResultInfoArray[1]->mensagem).rfind(
                  "Validation successful. Value found: json: {\"date\":{\"result\":\"0\",\"message\":\"", 0),
              0u);
    EXPECT_EQ(decodificar(globalTestResultInfoArray[2]->mensagem).rfind("INVALID  response: <!DOCTYPE html>\n", 0), 0u);

    // Each update check sends its own request, to port 5019 and path "/".
    std::vector<std::string> pedidos = pedidosDe(servicos, "update");
    ASSERT_EQ(pedidos.size(), 2u);
    for (const std::string& p : pedidos) {
        EXPECT_EQ(membroDe(p, "alvo"), "/");
        EXPECT_EQ(membroDe(p, "porta"), "5019");
        // The body is "data=" followed by the JSON as cJSON prints it with formatting. The tabs
        // and line breaks are part of what is sent, so switching to compact printing would change
        // the request.
        EXPECT_EQ(membroDe(p, "corpo"), "data={\n\t\"m\":\t\"get_server_date\",\n\t\"u\":\t\"123456\"\n}");
    }
    ASSERT_EQ(pedidosDe(servicos, "pagina").size(), 1u);
    EXPECT_EQ(membroDe(pedidosDe(servicos, "pagina")[0], "alvo"), "/installer_integrity_ckeck.html");
    EXPECT_EQ(noLogMain("INICIANDO TESTE: chk_ws  ACTION: postws"), 1);
    EXPECT_EQ(noLogMain("INICIANDO TESTE: upd_tls  ACTION: html_check"), 1);
}

TEST_F(VerificacoesWeb, SemIdNaoHaLinhaNemPedido) {
    // The fixture normally provides an id, so it has to be removed before the checks run.
    esquecerIdTls();  // and no registry: the id cannot be read
    definirRelatorDeResultados(nullptr);  // the interactive run: the results stay in the store
    whrapStackValidarPostWs();
    whrapStackValidarServerDateWs();
    // Without an id the checks stop before they store a row, open a test in the main log or
    // contact the service; the one trace is the record in the data log.
    EXPECT_EQ(globalTestResultInfoArrayCount, 0);
    EXPECT_EQ(contarNoLogDados("[INFO] whrapStackValidarPostWs() - Linha 138 # falha ao recuperar o id do tls"), 1);
    EXPECT_EQ(contarNoLogDados("[INFO] whrapStackValidarServerDateWs() - Linha 164 # falha ao recuperar o id do tls"), 1);
    EXPECT_TRUE(pedidosDe(servicos, "update").empty());
    EXPECT_EQ(noLogMain("INICIANDO TESTE: chk_ws  ACTION: postws"), 0);
}
