// The support bundle: the 72-hour extracts of the client's two logs and the zip of
// the logs folder, named after the TLS id.
#pragma once

#define ARQUIVO_EXTRATO_OUT "logs\\outPutFileDiag.log"
#define ARQUIVO_EXTRATO_DUMP "logs\\dumpDiag.log"

constexpr float HORAS_EXTRATO = 72.0f;
// The deflate level of every entry: the library's best level costs much more time
// for a slightly smaller file.
constexpr int NIVEL_COMPRESSAO_ZIP = 6;

void gerarFiles();
void cortarOut();
void cortarDump();
void adicionarAoZip(const char* nomeZip);
// The client's installation folder + "\\" + nome, in a new 1024-byte text, or NULL.
char* concatFileVEx(const char* nome);
// "vxe-" + id + ".zip" in nome (255 bytes); "vxe.zip" when the id is missing or is
// not made of ASCII letters and digits alone.
void nomeDoZip(const char* id, char* nome);
