// The program's narrow texts are UTF-8 on every system (on Windows they become UTF-16
// at each system call, never the ANSI code page).
#pragma once

#include <cstddef>
#include <cstdint>

// Narrow text to UTF-16 units, at most capacidade units with the final 0; returns the
// number of units written without the 0, or -1 on failure. A byte that is part of no
// valid UTF-8 sequence becomes the unit of the same value.
int platNarrowParaUtf16(const char* texto, uint16_t* saida, size_t capacidade);

// Number of bytes (1 to 4) of the valid UTF-8 sequence at s, at most 'resto' of them,
// with its code point in *ponto when ponto is not NULL; 0 when the bytes there are no
// valid sequence (overlong, a surrogate, beyond U+10FFFF, cut short). The same on
// every system: the POSIX narrow conversion needs it, and so do the layers above.
int platSequenciaUtf8(const unsigned char* s, size_t resto, uint32_t* ponto);

// The last byte c in [inicio, inicio + n), or NULL: the system's backward search
// where it has one.
const char* platUltimoByte(const char* inicio, char c, size_t n);
