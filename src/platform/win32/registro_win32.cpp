#include "platform/plataforma.h"
#include "platform/plat_registro.h"

#include <windows.h>

// The Reg functions return their error code and leave the thread's last error as it
// was, so a failure also becomes the last error: whoever logs platUltimoErro() after
// a failed open or query then logs the code that failed.
static long comoUltimoErro(LONG codigo) {
    if (codigo != ERROR_SUCCESS) SetLastError((DWORD)codigo);
    return (long)codigo;
}

// The system's registry has no backing store of ours to report on.
void platRegDefinirRelator(void (*relatar)(const char* mensagem)) { (void)relatar; }

long platRegAbrirChave(const uint16_t* caminho, PlatChaveRegistro* chave) {
    HKEY aberta = nullptr;
    // Query-value only and no registry-view flag: a 32-bit program on 64-bit Windows
    // sees the key where the system puts 32-bit software.
    LONG codigo = RegOpenKeyExW(HKEY_LOCAL_MACHINE, (const wchar_t*)caminho, 0, KEY_QUERY_VALUE, &aberta);
    *chave = codigo == ERROR_SUCCESS ? (PlatChaveRegistro)aberta : nullptr;
    return comoUltimoErro(codigo);
}

long platRegConsultarValor(PlatChaveRegistro chave, const uint16_t* nome, uint32_t* tipo, uint8_t* dados,
                           uint32_t* tamanho) {
    DWORD tipoLido = 0;
    DWORD tamanhoLido = tamanho ? (DWORD)*tamanho : 0;
    LONG codigo = RegQueryValueExW((HKEY)chave, (const wchar_t*)nome, nullptr, &tipoLido, dados,
                                   tamanho ? &tamanhoLido : nullptr);
    if (tipo) *tipo = (uint32_t)tipoLido;
    if (tamanho) *tamanho = (uint32_t)tamanhoLido;
    return comoUltimoErro(codigo);
}

void platRegFecharChave(PlatChaveRegistro chave) {
    if (chave) RegCloseKey((HKEY)chave);
}
