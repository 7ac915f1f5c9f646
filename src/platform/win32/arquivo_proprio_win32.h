// What the Windows side of the layer shares about the program's own files: the error
// number of a system code, and the open that never follows a final reparse point.
// Only the Windows side of the layer includes this.
#pragma once

#include <windows.h>

// The run time's number (errno kind) for what the system said of the path, so that the
// reason told reads as the POSIX side's; a folder refused as "access denied" is EISDIR.
int erroDoSistema(DWORD codigo, const wchar_t* caminho);

// CreateFileW of one of the program's own files with every sharing (others may read,
// rename and delete it), the reparse point itself opened and then refused (ELOOP), as
// are a folder (EISDIR) and anything that is not a disk file (ENODEV). 0 and the handle
// with its information, or the error number and no handle.
int abrirArquivoProprio(const wchar_t* caminho, DWORD acesso, DWORD disposicao, HANDLE* handle,
                        BY_HANDLE_FILE_INFORMATION* info);
