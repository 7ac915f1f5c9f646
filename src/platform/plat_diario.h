// The program's own logs, each kept open for the whole run: one handle per log, one
// system write per whole line and no buffer of ours, so that a line written is in the
// system's hands at once (a killed process loses none) and costs no open and close.
#pragma once

#include <cstddef>
#include <cstdint>

// One log. The caller keeps the record (a static one per log); the layer fills the
// rest on the first line. Lines of several threads may be written at once.
struct PlatDiario {
    const char* caminho;  // Windows form ("logs\\vexdiagnose.log")
    intptr_t alca;        // the open file; -1 while none is open
    uint64_t volume;      // which file the handle holds (device and inode here,
    uint64_t indice;      // volume and file index on Windows)
};
#define PLAT_DIARIO(caminho) {caminho, -1, 0, 0}

// Appends n bytes to the log: made when missing, in text
// mode (on Windows each line feed becomes CR LF), never through a final link (ELOOP)
// nor into a folder, device or pipe (EISDIR, ENODEV), all of the bytes or none (a write
// that fails half-way is cut back). Before each line it looks whether the name still
// names the open file: when someone else removed, renamed or replaced it, the line goes
// to a new file under the name, not into one nobody will read under that name. n == 0
// only opens it. 0, or the error number (errno kind) of the open or the write.
int platAcrescentarAoDiario(PlatDiario* diario, const char* texto, size_t n);

// Lets the file go (the next line opens it again). Nothing to do when none is open.
void platFecharDiario(PlatDiario* diario);

// A log line's copy on standard output, in one system write, in the stream's own mode.
// (The Windows run time takes a character device such as NUL for a console and writes
// an unbuffered stream byte by byte: under Wine a system call a byte.)
void platEscreverNaSaida(const char* texto, size_t n);
