/*
 * Judges whether the client's configuration file and its pre-shared key decode with this PDV's id.
 * A wrapper describes the check and hands it to executarCheck; the validator takes a result slot,
 * reads its input, fetches the id, decodes, and ends through desfecho, naming a likely cause first
 * when it fails. The configuration check also leaves its decoded text in textoDecodificado, where
 * getCryptoDesencriptada finds it.
 */
#include "platform/plataforma.h"

#include "client/checks_configuracao.h"
#include "client/configuracao_cliente.h"
#include "client/desembaralhamento.h"
#include "log/log.h"
#include "log/memoria.h"
#include "probes/instalacao.h"
#include "probes/registro.h"
#include "probes/valores_registro.h"
#include "resultados/causas.h"
#include "resultados/execucao_check.h"

// getCrypto answers NULL for a missing folder and for an unreadable file alike, so the folder is
// asked for again here to tell the two causes apart.
void causaSemCrypto(StructDeResultadoValidacao* resultado) {
    char* pasta = getPathVexTls();
    if (!pasta) {
        causaDaPastaAusente(resultado);
        return;
    }
    definirCausa(resultado, CAUSA_CONFIGURACAO_CLIENTE, nullptr,
                 "o arquivo de configuração do cliente %s\\crypto.txt está ausente, vazio ou ilegível", pasta);
    free_s(pasta);
}

// The file is tried before the id, so when both are missing the file is the one reported.
StructDeResultadoValidacao* validarCrypto(StructDeValidacao descritor) {
    StructNomeValor* arquivo = (StructNomeValor*)descritor.argumento;
    StructDeResultadoValidacao* resultado = addStructDeResultadoValidacaoToGlobalArray();
    if (!resultado) return nullptr;
    // Always read anew: the check judges the file as it is now.
    char* crypto = getCrypto();
    if (!crypto) {
        causaSemCrypto(resultado);
        return desfecho(resultado, 0, arquivo->nome, RESULT_FILE_NOT_FOUND);
    }
    logData(NIVEL_INFO, "validarCrypto", 195, "file cryto : %s", crypto);
    char* id = obterIdTls();
    if (!id) {
        free_s(crypto);
        causaDoValorAusente(resultado, "id");
        return desfecho(resultado, 0, "Id tls não encontrado", RESULT_REGISTRY_KEY_NOT_FOUND);
    }
    char* decodificado = desencriptarEDecriptarBase64(crypto, idTlsComoInteiro(id));
    // A wrong id can still yield some text, so a non-NULL result proves nothing: one of the
    // expected setting names must appear in it. NULL fails this test too, hence the guard before
    // the free.
    if (!configuracaoPlausivel(decodificado)) {
        if (decodificado) free_s(decodificado);
        definirCausa(resultado, CAUSA_CONFIGURACAO_CLIENTE, nullptr,
                     "a configuração do cliente (crypto.txt) não se decifra com o id deste PDV (%s): o arquivo está "
                     "danificado ou é de outro PDV",
                     id);
        return desfecho(resultado, 0, "CRYPTO", RESULT_INVALID);
    }
    // The old text is freed here, so a pointer obtained earlier from getCryptoDesencriptada must
    // not be used after this check. A conConfig already built keeps its own copies and is not
    // rebuilt.
    if (textoDecodificado) free_s(textoDecodificado);
    textoDecodificado = decodificado;
    return desfecho(resultado, 1, "", RESULT_VALID);
}

// The pre-shared key is a secret and the data log travels in the support bundle
// with the id that unlocks it: only its length is shown.
static char* mascara(const char* valor) {
    // The caller frees the mask; NULL means there was no memory for it, and the log then shows an
    // empty value.
    size_t n = strlen(valor);
    char* m = (char*)logME(n + 1);
    if (!m) return nullptr;
    memset(m, '*', n);
    m[n] = '\0';
    return m;
}

StructDeResultadoValidacao* validarPsk(StructDeValidacao descritor) {
    const char* F = "validarPsk";
    StructNomeValor* valor = (StructNomeValor*)descritor.argumento;
    StructDeResultadoValidacao* resultado = addStructDeResultadoValidacaoToGlobalArray();
    if (!resultado) return nullptr;
    char* guardado = getChaveDeRegistro(valor->nome);
    if (!guardado) {
        causaDoValorAusente(resultado, valor->nome);
        return desfecho(resultado, 0, valor->nome, RESULT_REGISTRY_KEY_NOT_FOUND);
    }
    char* mascarado = mascara(guardado);
    logData(NIVEL_INFO, F, 240, "REG psk : %s", mascarado ? mascarado : "");
    if (mascarado) free_s(mascarado);
    char* id = obterIdTls();
    if (!id) {
        free_s(guardado);
        causaDoValorAusente(resultado, "id");
        return desfecho(resultado, 0, "Id tls não encontrado", RESULT_REGISTRY_KEY_NOT_FOUND);
    }
    char* chave = desencriptarEDecriptarBase64(guardado, idTlsComoInteiro(id));
    // Reported with 1 in its result, as the check has always done.
    if (!chave) {
        definirCausa(resultado, CAUSA_CHAVE_PSK, nullptr,
                     "a chave pré-compartilhada (valor \"%s\" do registro) não se decifra com o id deste PDV (%s): "
                     "danificada ou de outro PDV",
                     valor->nome, id);
        return desfecho(resultado, 1, "PSK", RESULT_INVALID);
    }
    // Measured before the wipe below, which destroys the text. Counting starts after the first
    // ":": "abcd:" plus 48 characters gives 53 - 4 - 1 = 48. Without a ":" the whole text counts.
    size_t total = strlen(chave);
    const char* doisPontos = strchr(chave, ':');
    int tamanho = (int)(doisPontos ? total - (size_t)(doisPontos - chave) - 1 : total);
    // The key itself is never logged, only its length, and it leaves no copy behind.
    for (volatile char* c = chave; *c; c++) *c = '\0';
    free_s(chave);
    logData(NIVEL_INFO, F, 260, "tamanho Pos Dois Pontos %i ", tamanho);
    if (tamanho == TAMANHO_CHAVE_PSK) return desfecho(resultado, 1, "", RESULT_VALID);
    definirCausa(resultado, CAUSA_CHAVE_PSK, nullptr,
                 "a chave pré-compartilhada (valor \"%s\" do registro) tem %d caracteres depois do \":\", não %d: "
                 "danificada",
                 valor->nome, tamanho, TAMANHO_CHAVE_PSK);
    return desfecho(resultado, 0, "PSK", RESULT_INVALID);
}

void whrapStackValidarCrypto() {
    // This name only labels the result, since getCrypto builds the path itself.
    StructNomeValor arquivo = {"crypto.txt", ""};
    StructDeValidacao descritor = {TIPO_ARQUIVO, &arquivo, validarCrypto};
    executarCheck(TESTE_CHK_CFG, ACAO_CRYPTO, &descritor, 1);
}

void whrapStackValidarPsk() {
    // Here the name is the registry value validarPsk looks up. The descriptor points at this
    // local, which lives only until the function returns.
    StructNomeValor psk = {"psk_keys", ""};
    StructDeValidacao descritor = {TIPO_VALOR_REGISTRO, &psk, validarPsk};
    executarCheck(TESTE_CHK_CFG, ACAO_PSK, &descritor, 1);
}
