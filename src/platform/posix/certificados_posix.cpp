#include "platform/plataforma.h"
#include "platform/plat_certificados.h"

// The library's default CA file and folder are the system's own (/etc/ssl/certs).
bool platPedirCertificadosDoSistema() { return false; }
