// First include of every source file: settles the platform, so that no file above
// src/platform has to know which one it runs on.
#pragma once

#include <cerrno>
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#if defined(__GNUC__)
#define PLAT_FORMATO_PRINTF(fmt, args) __attribute__((format(printf, fmt, args)))
#else
#define PLAT_FORMATO_PRINTF(fmt, args)
#endif

#include "platform/plat_chamadas.h"
#include "platform/plat_arquivos.h"
#include "platform/plat_tempo.h"
#include "platform/plat_entrada.h"
