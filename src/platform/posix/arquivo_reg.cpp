/*
 * Turns the bytes of a registry export into changes on an in-memory key tree. The bytes are first
 * decoded to UTF-16, cut into lines and checked for one of the two known headers; Leitor then
 * takes the remaining lines one at a time, in file order. A key line chooses the key that the
 * value lines after it change, and a hex list may stay pending across several lines, so lines must
 * be fed in order and the end of input announced. Key paths and value names are stored
 * upper-cased, which makes lookups ignore case. A damaged line is reported with its number and
 * reading goes on; an unknown header ends the reading before the tree is touched.
 */
#include "platform/plataforma.h"
#include "platform/plat_texto.h"
#include "platform/posix/arquivo_reg.h"

// Reads the two forms a registry export takes: "REGEDIT4" (8-bit) and "Windows
// Registry Editor Version 5.00" (UTF-16LE with its byte-order mark, or UTF-8), as an
// import would apply them, line after line.

namespace {

// The header must match one of these two texts exactly, case included, once the blanks around it
// are gone.
const char CABECALHO_4[] = "REGEDIT4";
const char CABECALHO_5[] = "Windows Registry Editor Version 5.00";

// A REGEDIT4 file is in the ANSI code page of the machine that wrote it; on a
// Brazilian Windows that is Windows-1252. Only 0x80 to 0x9F differ from Latin-1; the
// five holes of the code page become the control of the same value, as Windows does.
const char16_t CP1252_80_9F[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

// Byte 0x80 gives U+20AC through the table; 0xE7 lies outside the table's range and keeps its
// value, U+00E7.
char16_t deCp1252(unsigned char b) { return b >= 0x80 && b <= 0x9F ? CP1252_80_9F[b - 0x80] : (char16_t)b; }

// In the three decoders inicio is the number of bytes to skip (a byte-order mark, or 0). It must
// not exceed b.size(), or the unsigned subtraction in reserve would wrap to a huge size.
std::u16string textoCp1252(const std::string& b, size_t inicio) {
    std::u16string t;
    t.reserve(b.size() - inicio);
    for (size_t i = inicio; i < b.size(); i++) t.push_back(deCp1252((unsigned char)b[i]));
    return t;
}

// A stray last byte of an odd-sized file is no unit and is left out.
std::u16string textoUtf16le(const std::string& b, size_t inicio) {
    std::u16string t;
    t.reserve((b.size() - inicio) / 2);
    for (size_t i = inicio; i + 1 < b.size(); i += 2)
        t.push_back((char16_t)((unsigned char)b[i] | ((unsigned char)b[i + 1] << 8)));
    return t;
}

// A byte that starts no valid sequence becomes U+FFFD, as Windows' UTF-8 decoding does.
std::u16string textoUtf8(const std::string& b, size_t inicio) {
    std::u16string t;
    t.reserve(b.size() - inicio);
    const unsigned char* s = (const unsigned char*)b.data();
    size_t n = b.size();
    for (size_t i = inicio; i < n;) {
        uint32_t v;
        int bytes = platSequenciaUtf8(s + i, n - i, &v);
        if (bytes == 0) {
            t.push_back(0xFFFD);
            // Only one byte is skipped, so a valid sequence starting right after the bad byte is
            // still decoded.
            i++;
            continue;
        }
        // Above U+FFFF a code point needs a surrogate pair. U+1F600 less 0x10000 is 0xF600: its
        // top bits 0x3D give 0xD83D and its low ten bits 0x200 give 0xDE00.
        if (v >= 0x10000) {
            v -= 0x10000;
            t.push_back((char16_t)(0xD800 + (v >> 10)));
            t.push_back((char16_t)(0xDC00 + (v & 0x3FF)));
        } else {
            t.push_back((char16_t)v);
        }
        i += (size_t)bytes;
    }
    return t;
}

// For the messages, which are UTF-8 like every text of ours.
std::string paraUtf8(const std::u16string& t) {
    std::string s;
    for (size_t i = 0; i < t.size(); i++) {
        uint32_t v = t[i];
        // A high surrogate followed by a low one is joined into one code point and both units are
        // consumed; a surrogate without its partner becomes U+FFFD, since UTF-8 has no valid form
        // for it.
        if (v >= 0xD800 && v <= 0xDBFF && i + 1 < t.size() && t[i + 1] >= 0xDC00 && t[i + 1] <= 0xDFFF) {
            v = 0x10000 + ((v - 0xD800) << 10) + (t[i + 1] - 0xDC00);
            i++;
        } else if (v >= 0xD800 && v <= 0xDFFF) {
            v = 0xFFFD;
        }
        if (v < 0x80) {
            s.push_back((char)v);
        } else if (v < 0x800) {
            s.push_back((char)(0xC0 | (v >> 6)));
            s.push_back((char)(0x80 | (v & 0x3F)));
        } else if (v < 0x10000) {
            s.push_back((char)(0xE0 | (v >> 12)));
            s.push_back((char)(0x80 | ((v >> 6) & 0x3F)));
            s.push_back((char)(0x80 | (v & 0x3F)));
        } else {
            s.push_back((char)(0xF0 | (v >> 18)));
            s.push_back((char)(0x80 | ((v >> 12) & 0x3F)));
            s.push_back((char)(0x80 | ((v >> 6) & 0x3F)));
            s.push_back((char)(0x80 | (v & 0x3F)));
        }
    }
    return s;
}

// Upper case as Windows compares names, for the letters of the West-European code
// pages (ASCII, Latin-1, Latin Extended-A); every other unit compares as it is.
char16_t maiuscula(char16_t c) {
    if (c >= 'a' && c <= 'z') return (char16_t)(c - 0x20);
    if (c < 0xE0) return c;
    // 0xF7 is the division sign, which sits among the small letters but has no capital.
    if (c <= 0xFE) return c == 0xF7 ? c : (char16_t)(c - 0x20);
    if (c == 0xFF) return 0x0178;
    if (c < 0x0100 || c > 0x017E) return c;
    // These four units have no partner beside them in the block, so the odd/even rule below would
    // map them to an unrelated letter or to a wrong one.
    if (c == 0x0130 || c == 0x0131 || c == 0x0138 || c == 0x0149) return c;
    // Two runs of this block put the capital on the odd unit, the others on the even one.
    bool capitalImpar = (c >= 0x0139 && c <= 0x0148) || c >= 0x0179;
    // For example 0x013A becomes 0x0139 here, while 0x0101 becomes 0x0100 by the line below.
    if (capitalImpar) return c % 2 == 0 ? (char16_t)(c - 1) : c;
    return c % 2 == 1 ? (char16_t)(c - 1) : c;
}

// The blanks a .reg line may have around its parts (not the C locale's white space).
bool ehBrancoReg(char16_t c) { return c == ' ' || c == '\t'; }

// A text made only of blanks gives an empty text: the first loop stops at the end and the second
// then has nothing to trim.
std::u16string aparar(const std::u16string& t) {
    size_t i = 0, f = t.size();
    while (i < f && ehBrancoReg(t[i])) i++;
    while (f > i && ehBrancoReg(t[f - 1])) f--;
    return t.substr(i, f - i);
}

// Looks at the very last unit, so the callers pass text whose trailing blanks are already trimmed.
bool terminaEmBarra(const std::u16string& t) { return !t.empty() && t.back() == '\\'; }

// Both sides are upper-cased before comparing, so the root names and the "dword:" and "hex" marks
// are accepted in either case. prefixo must be ASCII, since its bytes are compared as units.
bool comecaCom(const std::u16string& t, const char* prefixo) {
    size_t n = strlen(prefixo);
    if (t.size() < n) return false;
    for (size_t i = 0; i < n; i++)
        if (maiuscula(t[i]) != maiuscula((char16_t)(unsigned char)prefixo[i])) return false;
    return true;
}

bool igual(const std::u16string& t, const char* texto) { return t.size() == strlen(texto) && comecaCom(t, texto); }

int digitoHex(char16_t c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Up to 'maximo' hex digits, the whole text; false when it is anything else.
bool numeroHex(const std::u16string& t, size_t maximo, uint32_t* valor) {
    // The callers pass a maximo of 2 or 8, so the value fits 32 bits and the shift below loses no
    // digit. An empty text is refused too, which is what makes an empty item between two commas an
    // error.
    if (t.empty() || t.size() > maximo) return false;
    uint32_t v = 0;
    for (char16_t c : t) {
        int d = digitoHex(c);
        if (d < 0) return false;
        v = (v << 4) | (uint32_t)d;
    }
    *valor = v;
    return true;
}

// The low byte goes first whatever the machine's own byte order: 0x20AC is stored as AC 20.
void acrescentarUtf16le(std::vector<uint8_t>* dados, char16_t unidade) {
    dados->push_back((uint8_t)(unidade & 0xFF));
    dados->push_back((uint8_t)(unidade >> 8));
}

// A quoted text starting at t[*pos]; the escapes are \\ and \". On failure motivo says why.
bool textoEntreAspas(const std::u16string& t, size_t* pos, std::u16string* saida, std::string* motivo) {
    // The opening quote at t[*pos] is skipped without being checked; the caller has already seen
    // it. *pos moves only on success, to just after the closing quote, so the caller can go on
    // from there.
    size_t i = *pos + 1;
    saida->clear();
    while (i < t.size()) {
        char16_t c = t[i];
        if (c == '"') {
            *pos = i + 1;
            return true;
        }
        if (c == '\\') {
            // A backslash must be consumed together with the unit after it; otherwise an escaped
            // quote would be taken for the end of the text.
            if (i + 1 < t.size() && (t[i + 1] == '\\' || t[i + 1] == '"')) {
                saida->push_back(t[i + 1]);
                i += 2;
                continue;
            }
            *motivo = i + 1 < t.size() ? "escape desconhecido \"\\" + paraUtf8(t.substr(i + 1, 1)) + "\""
                                       : "aspas sem fechamento";
            return false;
        }
        saida->push_back(c);
        i++;
    }
    *motivo = "aspas sem fechamento";
    return false;
}

// Bytes such as "01,ff,\": a final backslash says the list goes on in the next line,
// a final comma is allowed.
bool listaHex(const std::u16string& texto, std::vector<uint8_t>* bytes, bool* continua) {
    // New bytes are added after those already in the vector, which is how a value spread over
    // several lines builds up. "01,ff,\" adds 01 and FF and sets *continua; a next line "02" then
    // adds the third byte. On a false return the items before the bad one have already been added,
    // so the caller must throw the list away.
    std::u16string t = aparar(texto);
    *continua = terminaEmBarra(t);
    if (*continua) t = aparar(t.substr(0, t.size() - 1));
    // A list with no bytes is valid: "hex:" stores a value whose data are empty.
    if (t.empty()) return true;
    size_t inicio = 0;
    while (true) {
        size_t virgula = t.find(u',', inicio);
        std::u16string item = aparar(t.substr(inicio, virgula == std::u16string::npos ? std::u16string::npos
                                                                                        : virgula - inicio));
        uint32_t b;
        if (virgula == std::u16string::npos) {
            if (item.empty()) return true;  // after a final comma
            if (!numeroHex(item, 2, &b)) return false;
            bytes->push_back((uint8_t)b);
            return true;
        }
        if (!numeroHex(item, 2, &b)) return false;
        bytes->push_back((uint8_t)b);
        inicio = virgula + 1;
    }
}

// The state carried from one line to the next. It borrows the file name, the tree and the report
// list, so all three must outlive it. While continua is true, either a hex value is being gathered
// in the fields below, or, with descartando also true, the rest of a damaged one is being skipped.
struct Leitor {
    const std::string& arquivo;
    ArvoreReg* arvore;
    std::vector<std::string>* relatos;
    bool regedit4 = false;
    // Set by a damaged or foreign key line too, so that the values below such a line are dropped
    // quietly through a NULL atual instead of each being reported as coming before any key.
    bool viuChave = false;
    ChaveReg* atual = nullptr;  // NULL: values go nowhere (another root, a deleted or unreadable key)

    // A value whose hex list goes on in the next lines.
    bool continua = false;
    bool descartando = false;  // it is damaged: the rest of its lines is skipped
    std::u16string nome;
    uint32_t tipo = 0;
    std::vector<uint8_t> bytes;
    // Where the pending value began, and the last line that added bytes to it. A broken promise to
    // continue is reported at the second and mentions the first.
    int linhaDoValor = 0, ultimaLinha = 0;

    Leitor(const std::string& a, ArvoreReg* arv, std::vector<std::string>* r) : arquivo(a), arvore(arv), relatos(r) {}

    void relatar(int linha, const std::string& motivo) {
        relatos->push_back("arquivo de registro " + arquivo + ", linha " + std::to_string(linha) +
                           " ignorada: " + motivo);
    }

    // A damaged line whose last character promises more takes its next lines with it.
    void descartarSeContinua(const std::u16string& t) {
        // Both flags are set from the same test, so a damaged line without a final backslash also
        // ends a continuation that was under way.
        continua = descartando = terminaEmBarra(t);
    }

    // Stores a value under the current key, replacing an earlier one whose name differs at most in
    // case. deHex tells a byte list from text that the reader has already turned into UTF-16.
    void guardar(const std::u16string& nomeValor, uint32_t tipoValor, std::vector<uint8_t> dados, bool deHex) {
        if (!atual) return;
        // REGEDIT4 writes the string kinds as 8-bit bytes; Windows stores them in UTF-16.
        if (deHex && regedit4 && (tipoValor == 1 || tipoValor == 2 || tipoValor == 7)) {
            std::vector<uint8_t> largo;
            largo.reserve(dados.size() * 2);
            // Each byte becomes one unit: the REGEDIT4 list 41,00 is stored as 41 00 00 00.
            // Without this the string would be read back as half as many, wrong units.
            for (uint8_t b : dados) acrescentarUtf16le(&largo, deCp1252(b));
            dados.swap(largo);
        }
        atual->valores[regMaiusculas(nomeValor)] = ValorReg{tipoValor, std::move(dados)};
    }

    // Removes a key and everything below it. An empty path is the root itself, so the whole tree
    // goes.
    void apagarChave(const std::u16string& canonico) {
        if (canonico.empty()) {
            arvore->chaves.clear();
            return;
        }
        arvore->chaves.erase(canonico);
        // The separator belongs to the prefix so that deleting "A" leaves "AB" alone. The key
        // itself is erased separately because the two are not always neighbours in the order: "A
        // B" sorts between "A" and "A\".
        std::u16string prefixo = canonico + u"\\";
        auto it = arvore->chaves.lower_bound(prefixo);
        while (it != arvore->chaves.end() && it->first.compare(0, prefixo.size(), prefixo) == 0)
            it = arvore->chaves.erase(it);
    }

    void lerChave(const std::u16string& t, int linha) {
        viuChave = true;
        // Cleared before anything else: each early return below then leaves the following values
        // without a key, and a deletion cannot leave this pointer on an erased entry.
        atual = nullptr;
        if (t.size() < 2 || t.back() != ']') {
            relatar(linha, "chave sem \"]\" no fim");
            descartarSeContinua(t);
            return;
        }
        std::u16string dentro = t.substr(1, t.size() - 2);
        // "[-HKEY_LOCAL_MACHINE\App]" deletes the key; the minus is removed so that the root is
        // compared without it.
        bool apagar = !dentro.empty() && dentro[0] == '-';
        if (apagar) dentro.erase(0, 1);
        size_t barra = dentro.find(u'\\');
        std::u16string raiz = dentro.substr(0, barra);
        // A root with no backslash after it gives an empty path, which stands for the root key.
        std::u16string resto = barra == std::u16string::npos ? u"" : dentro.substr(barra + 1);
        if (!igual(raiz, "HKEY_LOCAL_MACHINE")) {
            // Keys of the other roots are none of the program's business.
            if (igual(raiz, "HKEY_CURRENT_USER") || igual(raiz, "HKEY_CLASSES_ROOT") || igual(raiz, "HKEY_USERS") ||
                igual(raiz, "HKEY_CURRENT_CONFIG"))
                return;
            relatar(linha, "raiz desconhecida \"" + paraUtf8(raiz) + "\"");
            return;
        }
        std::u16string canonico = regCaminhoCanonico(resto);
        if (apagar) {
            apagarChave(canonico);
            return;
        }
        // An import makes every key on the way.
        for (size_t i = 0; i <= canonico.size(); i++)
            if (i == canonico.size() || canonico[i] == '\\') arvore->chaves[canonico.substr(0, i)];
        // The loop above has already made this entry if it was missing. Indexing leaves an
        // existing key as it is, so a key named twice in a file keeps the values from its first
        // section.
        atual = &arvore->chaves[canonico];
    }

    // Reads one "name"=data line. The data are fully parsed before anything is stored, so a
    // damaged line leaves the value that was there before unchanged. t is trimmed and starts with
    // a quote or "@", as ler makes sure.
    void lerValor(const std::u16string& t, int linha) {
        std::u16string nomeValor;
        std::string motivo;
        size_t p = 0;
        if (t[0] == '@') {
            // "@" is the default value: nomeValor stays empty and the value is stored under the
            // empty name.
            p = 1;
        } else if (!textoEntreAspas(t, &p, &nomeValor, &motivo)) {
            relatar(linha, "nome do valor: " + motivo);
            descartarSeContinua(t);
            return;
        }
        while (p < t.size() && ehBrancoReg(t[p])) p++;
        if (p >= t.size() || t[p] != '=') {
            relatar(linha, "falta \"=\" depois do nome do valor");
            descartarSeContinua(t);
            return;
        }
        std::u16string dado = aparar(t.substr(p + 1));
        std::string rotulo = "valor \"" + paraUtf8(nomeValor) + "\": ";
        if (!viuChave) {
            relatar(linha, rotulo + "antes de qualquer chave");
            descartarSeContinua(t);
            return;
        }
        // An unquoted minus deletes the value; a quoted one is ordinary text and is handled by the
        // string case below.
        if (dado == u"-") {
            if (atual) atual->valores.erase(regMaiusculas(nomeValor));
            return;
        }
        if (!dado.empty() && dado[0] == '"') {
            std::u16string texto;
            size_t q = 0;
            if (!textoEntreAspas(dado, &q, &texto, &motivo)) {
                relatar(linha, rotulo + motivo);
                descartarSeContinua(t);
                return;
            }
            if (q != dado.size()) {
                relatar(linha, rotulo + "sobra texto depois das aspas");
                descartarSeContinua(t);
                return;
            }
            std::vector<uint8_t> dados;
            for (char16_t c : texto) acrescentarUtf16le(&dados, c);
            // The stored string carries its terminating NUL, as registry data do: "ab" becomes the
            // six bytes 61 00 62 00 00 00.
            acrescentarUtf16le(&dados, 0);
            guardar(nomeValor, 1, std::move(dados), false);
            return;
        }
        if (comecaCom(dado, "dword:")) {
            uint32_t v;
            if (!numeroHex(dado.substr(6), 8, &v)) {
                relatar(linha, rotulo + "dword ilegível");
                descartarSeContinua(t);
                return;
            }
            // Type 4 is a DWORD, stored low byte first: dword:0000001a gives 1A 00 00 00.
            guardar(nomeValor, 4,
                    std::vector<uint8_t>{(uint8_t)v, (uint8_t)(v >> 8), (uint8_t)(v >> 16), (uint8_t)(v >> 24)}, false);
            return;
        }
        if (comecaCom(dado, "hex")) {
            // Plain "hex:" is binary, type 3; "hex(7):" names its type in hexadecimal. dois is the
            // index where the colon must be: 3 in the first form, 6 in the second, whose bracket
            // closes at index 5.
            uint32_t tipoValor = 3;
            size_t dois = 3;
            if (dado.size() > 3 && dado[3] == '(') {
                size_t fecha = dado.find(u')', 4);
                if (fecha == std::u16string::npos || !numeroHex(dado.substr(4, fecha - 4), 8, &tipoValor)) {
                    relatar(linha, rotulo + "tipo hex(...) ilegível");
                    descartarSeContinua(t);
                    return;
                }
                dois = fecha + 1;
            }
            if (dois >= dado.size() || dado[dois] != ':') {
                relatar(linha, rotulo + "falta \":\" depois de hex");
                descartarSeContinua(t);
                return;
            }
            std::vector<uint8_t> dados;
            bool mais = false;
            if (!listaHex(dado.substr(dois + 1), &dados, &mais)) {
                relatar(linha, rotulo + "lista de bytes ilegível");
                descartarSeContinua(t);
                return;
            }
            if (!mais) {
                guardar(nomeValor, tipoValor, std::move(dados), true);
                return;
            }
            // Nothing is stored yet. The value waits in the fields until a line without a final
            // backslash completes it, and is dropped whole if that line does not come or is
            // unreadable.
            continua = true;
            descartando = false;
            nome = nomeValor;
            tipo = tipoValor;
            bytes = std::move(dados);
            linhaDoValor = ultimaLinha = linha;
            return;
        }
        relatar(linha, rotulo + "tipo de dado desconhecido");
        descartarSeContinua(t);
    }

    // None of these can begin a line of hex bytes, so one of them (or an empty line) shows that
    // the promised continuation did not come.
    static bool comecaInstrucao(const std::u16string& t) {
        return t.empty() || t[0] == '[' || t[0] == '"' || t[0] == '@' || t[0] == ';';
    }

    void lerContinuacao(const std::u16string& t, int linha) {
        if (descartando) {
            // The first line without a final backslash is the last one belonging to the damaged
            // value; it is skipped as well, and normal reading resumes after it.
            if (!terminaEmBarra(t)) continua = descartando = false;
            return;
        }
        bool mais = false;
        if (!listaHex(t, &bytes, &mais)) {
            relatar(linha, "continuação ilegível; o valor \"" + paraUtf8(nome) + "\" da linha " +
                               std::to_string(linhaDoValor) + " foi descartado");
            // The bytes gathered so far are abandoned without being stored; the next pending value
            // overwrites them.
            descartarSeContinua(t);
            return;
        }
        ultimaLinha = linha;
        if (mais) return;
        continua = false;
        guardar(nome, tipo, std::move(bytes), true);
        // A moved-from vector has an unspecified content, so it is emptied explicitly.
        bytes.clear();
    }

    void linhaInterrompida() {
        relatar(ultimaLinha, "o valor \"" + paraUtf8(nome) + "\" da linha " + std::to_string(linhaDoValor) +
                                 " promete continuar e não continua; foi descartado");
        continua = false;
    }

    // Takes one raw line with its number counted from 1. A pending value is settled first: a line
    // that may carry bytes goes to it, while one that starts an instruction ends it and is then
    // read in its own right, so a broken list does not swallow the next key or value.
    void ler(const std::u16string& bruta, int linha) {
        std::u16string t = aparar(bruta);
        if (continua) {
            if (!comecaInstrucao(t)) {
                lerContinuacao(t, linha);
                return;
            }
            // The damage was already reported when the skipping began, so only a value that was
            // still good gets a message here.
            if (descartando) continua = descartando = false;
            else linhaInterrompida();
        }
        if (t.empty() || t[0] == ';') return;
        if (t[0] == '[') {
            lerChave(t, linha);
            return;
        }
        if (t[0] == '"' || t[0] == '@') {
            lerValor(t, linha);
            return;
        }
        relatar(linha, "linha não reconhecida");
        descartarSeContinua(t);
    }

    // Must be called after the last line; otherwise a value still waiting for its next line at the
    // end of the file would vanish without a report.
    void terminar() {
        if (continua && !descartando) linhaInterrompida();
    }
};

// Lines end in CR LF, LF or CR.
std::vector<std::u16string> linhasDe(const std::u16string& texto) {
    std::vector<std::u16string> linhas;
    size_t inicio = 0;
    for (size_t i = 0; i < texto.size(); i++) {
        if (texto[i] != '\r' && texto[i] != '\n') continue;
        linhas.push_back(texto.substr(inicio, i - inicio));
        // CR LF counts as one line end. Taking it as two would add an empty line, which would cut
        // off a continued hex list and put the reported line numbers out.
        if (texto[i] == '\r' && i + 1 < texto.size() && texto[i + 1] == '\n') i++;
        inicio = i + 1;
    }
    // A last line without a line end is kept; a text that ends in one gives no extra empty line.
    if (inicio < texto.size()) linhas.push_back(texto.substr(inicio));
    return linhas;
}

// Without a byte-order mark the header tells: REGEDIT4 is 8-bit, the other is UTF-8.
bool comecaComRegedit4(const std::string& b) {
    size_t i = 0;
    while (i < b.size() && (b[i] == ' ' || b[i] == '\t' || b[i] == '\r' || b[i] == '\n')) i++;
    // i is at most b.size(), the highest position compare accepts, so an empty or all-blank file
    // simply gives false.
    return b.compare(i, strlen(CABECALHO_4), CABECALHO_4) == 0;
}

}  // namespace

std::u16string regMaiusculas(const std::u16string& texto) {
    std::u16string s(texto);
    for (char16_t& c : s) c = maiuscula(c);
    return s;
}

// The form used as the tree's index: upper case, one backslash between names, none at either end.
// "\Software\\App\" becomes "SOFTWARE\APP", and an empty path stays empty.
std::u16string regCaminhoCanonico(const std::u16string& caminho) {
    std::u16string saida;
    size_t inicio = 0;
    // The bound includes size() so that the last name, which has no backslash after it, is handled
    // too; inicio then becomes size() + 1 and the loop ends.
    while (inicio <= caminho.size()) {
        size_t barra = caminho.find(u'\\', inicio);
        if (barra == std::u16string::npos) barra = caminho.size();
        if (barra > inicio) {
            if (!saida.empty()) saida.push_back('\\');
            saida += regMaiusculas(caminho.substr(inicio, barra - inicio));
        }
        inicio = barra + 1;
    }
    return saida;
}

// Returns 1 once the header is recognised, even if some lines were damaged, and 0 when it is not.
// Changes are added to whatever the tree already holds, so several files can be applied one after
// another.
int regLerExportacao(const std::string& bytes, const std::string& nomeArquivo, ArvoreReg* arvore,
                     std::vector<std::string>* relatos) {
    std::u16string texto;
    if (bytes.size() >= 2 && (unsigned char)bytes[0] == 0xFF && (unsigned char)bytes[1] == 0xFE)
        texto = textoUtf16le(bytes, 2);
    else if (bytes.size() >= 3 && bytes.compare(0, 3, "\xEF\xBB\xBF") == 0)
        texto = textoUtf8(bytes, 3);
    else if (comecaComRegedit4(bytes))
        texto = textoCp1252(bytes, 0);
    else
        texto = textoUtf8(bytes, 0);

    std::vector<std::u16string> linhas = linhasDe(texto);
    size_t i = 0;
    while (i < linhas.size() && aparar(linhas[i]).empty()) i++;
    std::u16string cabecalho = i < linhas.size() ? aparar(linhas[i]) : u"";
    Leitor leitor(nomeArquivo, arvore, relatos);
    if (cabecalho == std::u16string(CABECALHO_4, CABECALHO_4 + strlen(CABECALHO_4))) {
        leitor.regedit4 = true;
    } else if (cabecalho != std::u16string(CABECALHO_5, CABECALHO_5 + strlen(CABECALHO_5))) {
        relatos->push_back("arquivo de registro " + nomeArquivo + ", linha " +
                           std::to_string(i < linhas.size() ? i + 1 : 1) +
                           ": não é uma exportação do registro (cabeçalho desconhecido); nenhuma chave lida");
        return 0;
    }
    // Index k is line k + 1 of the file; blank lines before the header are counted too, so the
    // reports match what an editor shows.
    for (size_t k = i + 1; k < linhas.size(); k++) leitor.ler(linhas[k], (int)(k + 1));
    leitor.terminar();
    return 1;
}
