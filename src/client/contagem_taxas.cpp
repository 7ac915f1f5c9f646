#include "platform/plataforma.h"

#include "client/contagem_taxas.h"
#include "datas/leitura_reversa.h"
#include "log/memoria.h"

#if defined(__i386__) || defined(__x86_64__)
#include <emmintrin.h>
#endif

// How often a byte turns up in the client's log lines, roughly: the search starts at
// the pattern's rarest byte, so that most lines are passed over by one memchr.
static int frequencia(unsigned char c) {
    static const char comuns[] = " etaoinsrhldcumfpgwybvkxjqz";
    if (c >= '0' && c <= '9') return 70;  // every timestamp has fourteen
    if (c == '.' || c == ':') return 65;
    if (c >= 'A' && c <= 'Z') return 20;
    if (c == '_') return 8;
    for (size_t i = 0; i + 1 < sizeof comuns; i++)
        if ((unsigned char)comuns[i] == c) return 100 - (int)i * 3;
    return 10;
}

void prepararTrecho(TrechoProcurado* trecho, const char* texto) {
    trecho->texto = texto;
    trecho->tamanho = strlen(texto);
    trecho->ancora = 0;
    trecho->inicio = 0;
    memcpy(&trecho->inicio, texto, trecho->tamanho < 8 ? trecho->tamanho : 8);
    for (size_t i = 1; i < trecho->tamanho; i++)
        if (frequencia((unsigned char)texto[i]) < frequencia((unsigned char)texto[trecho->ancora])) trecho->ancora = i;
}

// A short comparison without a call, eight bytes at a time.
static inline int iguais(const char* a, const char* b, size_t n) {
    for (; n >= 8; a += 8, b += 8, n -= 8) {
        uint64_t x, y;
        memcpy(&x, a, 8);
        memcpy(&y, b, 8);
        if (x != y) return 0;
    }
    for (size_t i = 0; i < n; i++)
        if (a[i] != b[i]) return 0;
    return 1;
}

int contemTrecho(const TrechoProcurado* trecho, const char* texto, size_t tamanho) {
    size_t m = trecho->tamanho;
    if (m == 0) return 1;
    if (tamanho < m) return 0;
    const char a = trecho->texto[trecho->ancora];
    // The anchor byte of every place where the text could start.
    const char* p = texto + trecho->ancora;
    const char* fim = p + (tamanho - m) + 1;
    while (p < fim) {
        p = (const char*)memchr(p, a, (size_t)(fim - p));
        if (!p) return 0;
        // The first eight bytes in one comparison, the rest only then.
        const char* candidato = p - trecho->ancora;
        if (m >= 8) {
            uint64_t oito;
            memcpy(&oito, candidato, 8);
            if (oito == trecho->inicio && iguais(candidato + 8, trecho->texto + 8, m - 8)) return 1;
        } else if (memcmp(candidato, trecho->texto, m) == 0) {
            return 1;
        }
        p++;
    }
    return 0;
}

// The four fixed texts of the counts all hold an 's': "s_connect", "sent to socket",
// "sent to TLS" and " 0 byte(s)". One pass finds a line's 's' bytes and each one is
// tried against the four in place; a line thus costs one look at each byte, however
// many of the four it holds.

// Which of the four the 's' at t[i] belongs to (t holds n bytes).
static inline int marcasDoS(const char* t, size_t n, size_t i) {
    int marcas = 0;
    size_t resto = n - i;
    if (resto >= 9 && memcmp(t + i + 1, "_connect", 8) == 0) {
        marcas = TEM_TENTATIVA;
    } else if (resto >= 11 && memcmp(t + i + 1, "ent to ", 7) == 0) {
        if (resto >= 14 && memcmp(t + i + 8, "socket", 6) == 0)
            marcas = TEM_SOCKET;
        else if (memcmp(t + i + 8, "TLS", 3) == 0)
            marcas = TEM_TLS;
    }
    if (i >= 8 && resto >= 2 && t[i + 1] == ')' && memcmp(t + i - 8, " 0 byte(", 8) == 0) marcas |= TEM_SEM_SOBRA;
    return marcas;
}

int marcasDaLinhaPorBytes(const char* t, size_t n) {
    int marcas = 0;
    if (n == 0) return 0;
    for (const char* p = t; (p = (const char*)memchr(p, 's', (size_t)(t + n - p))); p++)
        marcas |= marcasDoS(t, n, (size_t)(p - t));
    return marcas;
}

// Sixteen bytes compared at a time: every x86 processor since long before the 32-bit
// program's oldest PDV has the instructions (SSE2); the 32-bit program asks the
// processor before it uses them, the 64-bit one always has them.
#if defined(__i386__) || defined(__x86_64__)
__attribute__((target("sse2"))) static int marcasDaLinhaSse2(const char* t, size_t n) {
    int marcas = 0;
    const __m128i s = _mm_set1_epi8('s');
    size_t i = 0;
    for (; i + 16 <= n; i += 16) {
        unsigned m = (unsigned)_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_loadu_si128((const __m128i*)(t + i)), s));
        for (; m; m &= m - 1) marcas |= marcasDoS(t, n, i + (size_t)__builtin_ctz(m));
    }
    for (; i < n; i++)
        if (t[i] == 's') marcas |= marcasDoS(t, n, i);
    return marcas;
}
#endif

int marcasDaLinha(const char* t, size_t n) {
#if defined(__x86_64__) || defined(__SSE2__)
    return marcasDaLinhaSse2(t, n);
#else
#if defined(__i386__)
    static const int temSse2 = __builtin_cpu_supports("sse2");
    if (temSse2) return marcasDaLinhaSse2(t, n);
#endif
    return marcasDaLinhaPorBytes(t, n);
#endif
}

ContagensDasTaxas* novasContagens(const char* const* servidores, int quantidade) {
    static const char prefixo[] = "s_connect: connected ";
    // One block: the record, the servers, each name and its success text.
    size_t tamanho = sizeof(ContagensDasTaxas) + sizeof(ContagemDoServidor) * (size_t)(quantidade > 0 ? quantidade : 0);
    for (int i = 0; i < quantidade; i++)
        if (servidores[i]) tamanho += 2 * strlen(servidores[i]) + sizeof prefixo + 1;
    ContagensDasTaxas* c = (ContagensDasTaxas*)platMalloc(tamanho);
    if (!c) return nullptr;
    memset(c, 0, sizeof *c);
    c->servidores = (ContagemDoServidor*)(c + 1);
    char* texto = (char*)(c->servidores + (quantidade > 0 ? quantidade : 0));
    for (int i = 0; i < quantidade; i++) {
        const char* nome = servidores[i];
        if (!nome || acharServidor(c, nome)) continue;
        ContagemDoServidor& s = c->servidores[c->quantidade++];
        memset(&s, 0, sizeof s);
        size_t n = strlen(nome);
        memcpy(texto, nome, n + 1);
        s.servidor = texto;
        prepararTrecho(&s.nome, texto);
        texto += n + 1;
        // The check joins the two into a buffer of 1024 bytes; a name too long for it
        // leaves the text empty, and then no attempt counts as a success.
        s.comSucesso = sizeof prefixo + n <= 1024;
        memcpy(texto, prefixo, sizeof prefixo - 1);
        memcpy(texto + sizeof prefixo - 1, nome, n + 1);
        prepararTrecho(&s.conectado, texto);
        texto += sizeof prefixo + n;
    }
    // Each server's group: the first server (of the first 32) with the same anchor byte.
    for (int k = 0; k < c->quantidade; k++) {
        ContagemDoServidor& s = c->servidores[k];
        s.primeiroDaAncora = -1;
        if (k >= 32 || s.nome.tamanho == 0) continue;
        for (int a = 0; a <= k && s.primeiroDaAncora < 0; a++) {
            const ContagemDoServidor& o = c->servidores[a];
            if (o.nome.tamanho && o.nome.texto[o.nome.ancora] == s.nome.texto[s.nome.ancora]) s.primeiroDaAncora = a;
        }
    }
    return c;
}

void liberarContagens(ContagensDasTaxas* contagens) {
    if (!contagens) return;
    if (contagens->copia) platFree(contagens->copia);
    platFree(contagens);
}

const ContagemDoServidor* acharServidor(const ContagensDasTaxas* contagens, const char* servidor) {
    for (int i = 0; contagens && i < contagens->quantidade; i++)
        if (strcmp(contagens->servidores[i].servidor, servidor) == 0) return &contagens->servidores[i];
    return nullptr;
}

// The line's text without NULs: where it lies when it can, else in the counts' copy.
static const char* textoDaLinha(ContagensDasTaxas* c, const PedacoDeLinha* linha, size_t* tamanho) {
    if (!linha->comNulos && linha->nResto == 0) {
        *tamanho = linha->nBloco;
        return linha->noBloco;
    }
    size_t n = tamanhoDoPedaco(linha);
    if (n + 1 > c->capacidadeCopia) {
        char* maior = (char*)platMalloc(n + 1);
        if (!maior) return nullptr;
        if (c->copia) platFree(c->copia);
        c->copia = maior;
        c->capacidadeCopia = n + 1;
    }
    *tamanho = (size_t)(copiarPedaco(linha, c->copia) - c->copia);
    return c->copia;
}

void contarLinha(ContagensDasTaxas* c, const PedacoDeLinha* linha, int janela, int adiantada) {
    size_t n;
    const char* texto = linha->falhou ? nullptr : textoDaLinha(c, linha, &n);
    if (!texto) {
        c->semMemoria++;
        return;
    }
    int marcas = marcasDaLinha(texto, n);
    if ((marcas & (TEM_SOCKET | TEM_TLS)) == (TEM_SOCKET | TEM_TLS)) {
        int inteiro = (marcas & TEM_SEM_SOBRA) != 0;
        for (int j = janela; j < 3; j++) {
            c->envios[j]++;
            c->inteiros[j] += inteiro;
        }
        if (adiantada) {
            c->envios[CONTAGEM_ADIANTADAS]++;
            c->inteiros[CONTAGEM_ADIANTADAS] += inteiro;
        }
    }
    if (c->quantidade == 0 || !(marcas & TEM_TENTATIVA)) return;
    // The servers of one anchor byte (most often all of them: one domain) are looked
    // for in one pass over that byte's places; each place of a name also tells whether
    // the success text ends there.
    static const char prefixo[] = "s_connect: connected ";
    const size_t p = sizeof prefixo - 1;
    uint32_t achados = 0, conectados = 0;
    for (int a = 0; a < c->quantidade; a++) {
        ContagemDoServidor& primeiro = c->servidores[a];
        char byte = primeiro.nome.tamanho ? primeiro.nome.texto[primeiro.nome.ancora] : '\0';
        if (primeiro.nome.tamanho == 0 || primeiro.primeiroDaAncora != a) continue;
        for (const char* q = texto; (q = (const char*)memchr(q, byte, (size_t)(texto + n - q))); q++) {
            for (int k = a; k < c->quantidade; k++) {
                ContagemDoServidor& s = c->servidores[k];
                if (s.primeiroDaAncora != a) continue;
                size_t antes = s.nome.ancora, m = s.nome.tamanho;
                if ((size_t)(q - texto) < antes || (size_t)(texto + n - q) < m - antes) continue;
                const char* nome = q - antes;
                if (!iguais(nome, s.nome.texto, m)) continue;
                achados |= 1u << (k & 31);
                if ((size_t)(nome - texto) >= p && iguais(nome - p, prefixo, p)) conectados |= 1u << (k & 31);
            }
        }
    }
    for (int k = 0; k < c->quantidade; k++) {
        ContagemDoServidor& s = c->servidores[k];
        int tem, ok;
        if (k < 32 && s.nome.tamanho) {
            tem = (achados >> k) & 1;
            ok = s.comSucesso && ((conectados >> k) & 1);
        } else {
            // An empty name is in every line; beyond 32 servers, one search each.
            tem = contemTrecho(&s.nome, texto, n);
            ok = tem && s.comSucesso && contemTrecho(&s.conectado, texto, n);
        }
        if (!tem) continue;
        for (int j = janela; j < 3; j++) {
            s.tentativas[j]++;
            s.conectadas[j] += ok;
        }
        if (adiantada) {
            s.tentativas[CONTAGEM_ADIANTADAS]++;
            s.conectadas[CONTAGEM_ADIANTADAS] += ok;
        }
    }
}
