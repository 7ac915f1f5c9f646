// The registry export file read by the POSIX registry stand-in: its parsed tree of
// keys and values below HKEY_LOCAL_MACHINE.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

struct ValorReg {
    uint32_t tipo;
    std::vector<uint8_t> dados;  // as Windows' wide query returns them
};

struct ChaveReg {
    std::map<std::u16string, ValorReg> valores;  // by upper-cased name; "" is the default value
};

struct ArvoreReg {
    // By canonical path below HKEY_LOCAL_MACHINE (regCaminhoCanonico); "" is the root.
    std::map<std::u16string, ChaveReg> chaves;
};

// Windows compares key and value names without regard to case: both sides are
// upper-cased before they meet.
std::u16string regMaiusculas(const std::u16string& texto);

// One backslash between components, no empty components, upper-cased.
std::u16string regCaminhoCanonico(const std::u16string& caminho);

// Reads the bytes of an export file into arvore. Every line that cannot be read is
// skipped and described once in relatos (with nomeArquivo and its line number); the
// rest is still read. Returns 0 when the file is no registry export at all.
int regLerExportacao(const std::string& bytes, const std::string& nomeArquivo, ArvoreReg* arvore,
                     std::vector<std::string>* relatos);
