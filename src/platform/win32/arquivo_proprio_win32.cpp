/*
 * Opens the program's own files and turns Windows error codes into errno values. The checks are
 * made on the open handle, not on the name, so the file checked is the one the caller gets.
 */
#include "platform/plataforma.h"

#include "platform/win32/arquivo_proprio_win32.h"

int erroDoSistema(DWORD codigo, const wchar_t* caminho) {
    switch (codigo) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
        case ERROR_INVALID_NAME:
        case ERROR_NO_UNICODE_TRANSLATION:
            return ENOENT;
        case ERROR_ACCESS_DENIED: {
            // The system refuses a folder and a forbidden file with the same code; the attributes
            // tell them apart. Without a path the answer is EACCES.
            DWORD atributos = caminho ? GetFileAttributesW(caminho) : INVALID_FILE_ATTRIBUTES;
            return atributos != INVALID_FILE_ATTRIBUTES && (atributos & FILE_ATTRIBUTE_DIRECTORY) ? EISDIR : EACCES;
        }
        case ERROR_SHARING_VIOLATION:
        case ERROR_LOCK_VIOLATION:
            return EACCES;
        case ERROR_WRITE_PROTECT:
            return EROFS;
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL:
            return ENOSPC;
        case ERROR_FILE_TOO_LARGE:
            return EFBIG;
        case ERROR_TOO_MANY_OPEN_FILES:
            return EMFILE;
        default:
            return EIO;
    }
}

int abrirArquivoProprio(const wchar_t* caminho, DWORD acesso, DWORD disposicao, HANDLE* handle,
                        BY_HANDLE_FILE_INFORMATION* info) {
    *handle = INVALID_HANDLE_VALUE;
    // Without FILE_FLAG_OPEN_REPARSE_POINT the link's target would be opened and the ELOOP test
    // below would see nothing of the link.
    HANDLE h = CreateFileW(caminho, acesso, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           disposicao, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (h == INVALID_HANDLE_VALUE) return erroDoSistema(GetLastError(), caminho);
    int erro = 0;
    if (!GetFileInformationByHandle(h, info)) erro = EIO;
    else if (info->dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) erro = ELOOP;
    else if (info->dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) erro = EISDIR;
    else if (GetFileType(h) != FILE_TYPE_DISK) erro = ENODEV;
    // The open has already happened here: a disposicao that truncates, such as CREATE_ALWAYS,
    // would act before these checks.
    if (erro) {
        CloseHandle(h);
        return erro;
    }
    *handle = h;
    return 0;
}
