// Where a TLS transfer that names no trust anchors of its own finds the system's
// trusted CA set.
#pragma once

// True when the HTTP library reaches that set only by asking the system's certificate
// store (Windows: its ROOT store); false when the library's default CA file and folder
// already are that set.
bool platPedirCertificadosDoSistema();
