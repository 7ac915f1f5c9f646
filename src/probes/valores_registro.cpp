/*
 * Checks the client's registry values, either for being present or for holding an exact text. Both
 * whrapStack functions build descriptors for validarValorDeRegistro and pass them to
 * executarCheck; the expected text in each descriptor selects the kind of check. The validator
 * reads the value through getChaveDeRegistro, then sets the verdict, the code and the text of the
 * result, adding a likely cause when it fails.
 */
#include "platform/plataforma.h"

#include "log/log.h"
#include "log/memoria.h"
#include "probes/registro.h"
#include "probes/valores_registro.h"
#include "resultados/causas.h"
#include "resultados/execucao_check.h"

void causaDoValorAusente(StructDeResultadoValidacao* resultado, const char* nome) {
    definirCausaDeItem(resultado, CAUSA_VALORES_AUSENTES,
                       "a instalação do cliente está incompleta: faltam na chave do cliente no registro os valores ", nome);
}

StructDeResultadoValidacao* validarValorDeRegistro(StructDeValidacao descritor) {
    StructNomeValor* valor = (StructNomeValor*)descritor.argumento;
    StructDeResultadoValidacao* resultado = addStructDeResultadoValidacaoToGlobalArray();
    if (!resultado) return nullptr;
    char* lido = getChaveDeRegistro(valor->nome);
    char* texto;
    // NULL covers any failed read, including a client key that could not be opened, so each of
    // these is reported as a missing value.
    if (!lido) {
        logMain("falha ao encontrar a chave de registro %s", valor->nome);
        causaDoValorAusente(resultado, valor->nome);
        texto = mallocString(valor->nome);
        resultado->valido = 0;
        resultado->codigo = RESULT_REGISTRY_KEY_NOT_FOUND;
    } else if (valor->valorEsperado[0] == '\0') {
        logMain("validado a chave de registro %s", valor->nome);
        // An empty expected text asks only for presence, so even an empty value passes. The value
        // read is dropped and a blank reported, which keeps the content of entries such as
        // psk_keys out of the result's text.
        texto = mallocString(" ");
        free_s(lido);
        resultado->valido = 1;
        resultado->codigo = RESULT_VALID;
    } else if (strcmp(lido, valor->valorEsperado) == 0) {
        logMain("validado a chave de registro %s", valor->nome);
        // The result takes over lido here and in the branch below, so neither frees it. The
        // comparison is exact: "ativo" does not match "Ativo".
        texto = lido;
        resultado->valido = 1;
        resultado->codigo = RESULT_VALIDATION_SUCCESSFUL;
    } else {
        logMain("Valor encontrado diferente do valor padrao na chave %s.  valor esperado:%s .  valor encontrador %s",
                valor->nome, valor->valorEsperado, lido);
        definirCausa(resultado, CAUSA_CLIENTE_INATIVO, nullptr,
                     "o cliente não se diz ativo: o valor \"%s\" do registro é \"%s\", não \"%s\"", valor->nome, lido,
                     valor->valorEsperado);
        texto = lido;
        resultado->valido = 0;
        resultado->codigo = RESULT_UNEXPECTED_VALUE;
    }
    // The result owns its text: the old one is released before the new one replaces it.
    free_s(resultado->texto);
    resultado->texto = texto;
    return resultado;
}

void whrapStackValidarStt() {
    logData(NIVEL_INFO, "whrapStackValidarStt", 196, "INICIANDO A VALIDARTLS()");
    StructNomeValor stt = {"stt", "Ativo"};
    StructDeValidacao descritor = {TIPO_VALOR_REGISTRO, &stt, validarValorDeRegistro};
    executarCheck(TESTE_CHK_TLS, ACAO_STT, &descritor, 1);
}

static const char* const valoresDoCliente[14] = {
    "port", "code", "id", "v_stt", "v_cnf", "file_cnf", "url_cnf", "key", "v_sw", "update_tm", "debug", "ts_stt",
    "file_sw", "psk_keys",
};

void whrapStackValidarRegKey() {
    StructNomeValor argumentos[14];
    StructDeValidacao descritores[14];
    for (int i = 0; i < 14; i++) {
        // The empty second field makes these presence checks. The array sizes, the loop bound and
        // the count passed on must all match the 14 names.
        argumentos[i] = StructNomeValor{valoresDoCliente[i], ""};
        descritores[i] = StructDeValidacao{TIPO_VALOR_REGISTRO, &argumentos[i], validarValorDeRegistro};
    }
    executarCheck(TESTE_CHK_TLS, ACAO_REG_KEY, descritores, 14);
}
