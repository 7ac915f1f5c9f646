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
    const char* antigo;   // the name a full log is turned into ("logs\\vexdiagnose.log.1")
    uint64_t limite;      // the bound in bytes; 0: the log grows without one
    intptr_t alca;        // the open file; -1 while none is open
    uint64_t volume;      // which file the handle holds (device and inode here,
    uint64_t indice;      // volume and file index on Windows)
    uint64_t adiado;      // after a turn the system refused: the size that tries again
};
#define PLAT_DIARIO(caminho) {caminho, nullptr, 0, -1, 0, 0, 0}
#define PLAT_DIARIO_LIMITADO(caminho, antigo, limite) {caminho, antigo, limite, -1, 0, 0, 0}

// Appends n bytes to the log: made when missing, in text
// mode (on Windows each line feed becomes CR LF), never through a final link (ELOOP)
// nor into a folder, device or pipe (EISDIR, ENODEV), all of the bytes or none (a write
// that fails half-way is cut back). Before each line it looks whether the name still
// names the open file: when someone else removed, renamed or replaced it, the line goes
// to a new file under the name, not into one nobody will read under that name. n == 0
// only opens it. 0, or the error number (errno kind) of the open or the write.
// A log with a bound is turned over before a line that would take it past the bound:
// the whole file is renamed to 'antigo' (replacing the one there) and the line starts
// a new one, so a line is never split between the two. A turn the system refuses
// (the old file held open by a reader that does not share its removal) costs no
// line: the line goes to the full log and the turn is tried again a sixteenth of the
// bound later.
int platAcrescentarAoDiario(PlatDiario* diario, const char* texto, size_t n);

// At the start of a run: the log turned over when it already holds its bound (left
// by an older program, or one line short of it), without making it when missing.
// 1 when it was turned, 0 when not, -1 when the system refused the turn.
int platLimitarDiario(PlatDiario* diario);

// Lets the file go (the next line opens it again). Nothing to do when none is open.
void platFecharDiario(PlatDiario* diario);

// A log line's copy on standard output, in one system write, in the stream's own mode.
// (The Windows run time takes a character device such as NUL for a console and writes
// an unbuffered stream byte by byte: under Wine a system call a byte.)
void platEscreverNaSaida(const char* texto, size_t n);
