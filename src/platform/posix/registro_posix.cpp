#include "platform/plataforma.h"
#include "platform/plat_registro.h"

// The registry stand-in. Without a registry file every key is missing, as on a
// machine without the client.

long platRegAbrirChave(const uint16_t* caminho, PlatChaveRegistro* chave) {
    (void)caminho;
    *chave = nullptr;
    errno = (int)PLAT_REG_NAO_ENCONTRADO;
    return PLAT_REG_NAO_ENCONTRADO;
}

long platRegConsultarValor(PlatChaveRegistro chave, const uint16_t* nome, uint32_t* tipo, uint8_t* dados,
                           uint32_t* tamanho) {
    (void)chave; (void)nome; (void)tipo; (void)dados; (void)tamanho;
    errno = (int)PLAT_REG_NAO_ENCONTRADO;
    return PLAT_REG_NAO_ENCONTRADO;
}

void platRegFecharChave(PlatChaveRegistro chave) { (void)chave; }
