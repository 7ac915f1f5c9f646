// The support bundle: the 72-hour extracts of the client's two logs and the zip of
// the logs folder, named after the TLS id.
#pragma once

#define ARQUIVO_EXTRATO_OUT "logs\\outPutFileDiag.log"
#define ARQUIVO_EXTRATO_DUMP "logs\\dumpDiag.log"
// The file of the logs folder whose lock keeps one run at a time; never packed.
#define NOME_TRAVA_EXECUCAO "vexdiagnose.trava"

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
// At a run's start: removes from the current folder the zip library's temporary files
// of this PDV's bundle that a killed run left ("vxe-ID.zip." and the library's 6
// letters and digits, or 8 hex digits in its Windows build); nothing else.
void limparSobrasDoPacote();
// 1 when nome is such a temporary file of the bundle zip.
int ehTemporarioDoZip(const char* nome, const char* zip);
