// UTF-8, the program's narrow text, to and from the UTF-16 of the system's wide calls.
// Only the Windows side of the layer includes this.
#pragma once

#include <cstddef>
#include <string>

// The UTF-16 form of a UTF-8 text (NULL gives an empty one). A byte that is part of no
// valid sequence becomes the unit of the same value, as on POSIX; a lone surrogate in
// its three-byte form (what the other direction makes of one) becomes that unit again,
// so a name the system listed opens under the text it was given as.
std::wstring largoDeUtf8(const char* texto);

// The UTF-8 form of n units; a lone surrogate becomes its three bytes.
std::string utf8DeLargo(const wchar_t* texto, size_t n);

// The same into saida: its length, or 0 and an empty text when it does not fit.
size_t copiarUtf8DeLargo(const wchar_t* texto, size_t n, char* saida, size_t capacidade);
