/*
 * Makes registry export files and registry values byte by byte, and parses the data log into
 * entries. The version 5.00 and REGEDIT4 builders share one joiner and differ in header, encoding
 * and line end; the body they return is passed to usarRegistro, which writes it and sets the
 * variable naming it. Text becomes UTF-16 through unidades alone, so file bodies and expected
 * values agree.
 */
#include "platform/plataforma.h"

#include <gtest/gtest.h>

#include <regex>

#include "apoio.h"
#include "apoio_registro.h"

const char* const CHAVE_64 = "SOFTWARE\\WOW6432Node\\Norvane\\DEZAVEVUZ";
const char* const CHAVE_32 = "SOFTWARE\\Norvane\\DEZAVEVUZ";

// The lead byte gives the sequence's length, and each following byte adds six bits: C3 A7 gives
// 0xE7. The input must be well-formed UTF-8, since continuation bytes are not checked.
std::vector<uint16_t> unidades(const std::string& utf8) {
    std::vector<uint16_t> saida;
    const unsigned char* s = (const unsigned char*)utf8.data();
    for (size_t i = 0; i < utf8.size();) {
        uint32_t v;
        int n;
        if (s[i] < 0x80) { v = s[i]; n = 1; }
        else if (s[i] < 0xE0) { v = s[i] & 0x1F; n = 2; }
        else if (s[i] < 0xF0) { v = s[i] & 0x0F; n = 3; }
        else { v = s[i] & 0x07; n = 4; }
        for (int k = 1; k < n; k++) v = (v << 6) | (s[i + k] & 0x3F);
        i += n;
        if (v >= 0x10000) {
            // Above 0xFFFF the value is split into a surrogate pair: U+1F600 leaves 0xF600, giving
            // D83D and DE00.
            saida.push_back((uint16_t)(0xD800 + ((v - 0x10000) >> 10)));
            saida.push_back((uint16_t)(0xDC00 + ((v - 0x10000) & 0x3FF)));
        } else {
            saida.push_back((uint16_t)v);
        }
    }
    return saida;
}

std::string utf16le(const std::string& utf8) {
    std::string b;
    for (uint16_t u : unidades(utf8)) {
        b.push_back((char)(u & 0xFF));
        b.push_back((char)(u >> 8));
    }
    return b;
}

std::string textoReg(const std::string& utf8) { return utf16le(utf8) + std::string(2, '\0'); }

std::string dwordReg(uint32_t v) {
    return std::string{(char)(v & 0xFF), (char)((v >> 8) & 0xFF), (char)((v >> 16) & 0xFF), (char)(v >> 24)};
}

static std::string juntar(const std::string& cabecalho, const std::vector<std::string>& linhas,
                          const std::string& fim) {
    std::string t = cabecalho + fim;
    for (const std::string& l : linhas) t += l + fim;
    return t;
}

std::string reg5Utf16(const std::vector<std::string>& linhas) {
    // The mark is put before the conversion's result because its two bytes are not UTF-8 text.
    return "\xFF\xFE" + utf16le(juntar("Windows Registry Editor Version 5.00", linhas, "\r\n"));
}

std::string reg5Utf8(const std::vector<std::string>& linhas, bool comBom, const std::string& fim) {
    return (comBom ? "\xEF\xBB\xBF" : "") + juntar("Windows Registry Editor Version 5.00", linhas, fim);
}

std::string reg4(const std::vector<std::string>& linhas) { return juntar("REGEDIT4", linhas, "\r\n"); }

std::string usarRegistro(const std::string& nome, const std::string& conteudo) {
    std::string caminho = pastaDoTeste() + "/" + nome;
    escreverArquivo(caminho, conteudo);
    setenv("VEXDIAGNOSE_REGISTRY", caminho.c_str(), 1);
    return caminho;
}

std::vector<EntradaLog> entradasLogDados() {
    // A message may span lines, hence [\s\S] where a dot would stop at a line end. The entry's
    // final line feed stays outside the group.
    static const std::regex forma(
        "[A-Z][a-z]{2} [0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2} \\[([A-Z]+)\\] (\\w+)\\(\\) - Linha ([0-9]+) # ([\\s\\S]*)\n");
    std::vector<EntradaLog> saida;
    for (const std::string& l : linhasLogDados()) {
        std::smatch m;
        if (!std::regex_match(l, m, forma)) {
            ADD_FAILURE() << "data log entry out of form: " << l;
            continue;
        }
        saida.push_back(EntradaLog{m[1], m[2], std::stoi(m[3]), m[4]});
    }
    return saida;
}
