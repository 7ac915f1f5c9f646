#include "platform/plataforma.h"
#include "platform/plat_certificados.h"

// The library knows no CA file or folder here: the trusted authorities are those of
// the certificate store, which the machine's administrator and its updates keep.
bool platPedirCertificadosDoSistema() { return true; }
