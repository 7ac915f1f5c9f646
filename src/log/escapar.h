// Outside bytes (a page, a header, a library's text) made fit for one line of our logs.
#pragma once

#include <cstddef>

// texto (tamanho bytes) into saida (capacidade bytes, its NUL included): the line feed,
// the carriage return and the other control bytes but the tab as \n, \r and \xNN (0x7F
// too), and each byte that is part of no valid UTF-8 sequence as \xNN; the tab and
// valid UTF-8 stay. Only whole escapes and whole sequences are written, so a text cut
// at the capacity is still valid UTF-8. Returns the length written. What comes out
// goes through again unchanged, so a text escaped twice reads as escaped once.
size_t escaparTexto(const char* texto, size_t tamanho, char* saida, size_t capacidade);
// A piece of outside bytes shown between quotes in a cause: as escaparTexto, and the
// quote, the backslash and the tab as \", \\ and \t, so that the piece ends where its
// quotes say.
size_t escaparTrecho(const char* texto, size_t tamanho, char* saida, size_t capacidade);
