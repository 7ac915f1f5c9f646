// The rate checks' percentage against a reference made of integers only, so that it
// owes nothing to the floating-point unit: built into the native unit tests and into
// a Windows test program run under Wine, where the 32-bit code computes on the x87.
#include "platform/plataforma.h"

#include "client/porcentagem.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace {

// A positive single-precision value as m * 2^e with 2^23 <= m < 2^24 (m = 0 for zero).
struct Simples {
    uint64_t m;
    int e;
};

// n rounded to nearest, ties to even, after dropping its lowest s bits.
uint64_t arredondarDeslocado(uint64_t n, int s) {
    if (s == 0) return n;
    uint64_t q = n >> s, resto = n & ((1ull << s) - 1), meio = 1ull << (s - 1);
    if (resto > meio || (resto == meio && (q & 1))) q++;
    return q;
}

// An integer of up to 63 bits, correctly rounded to single precision.
Simples simplesDoInteiro(uint64_t n) {
    if (n == 0) return {0, 0};
    int s = 0;
    while ((n >> s) >= (1ull << 24)) s++;
    uint64_t q = arredondarDeslocado(n, s);
    while (q < (1ull << 23)) {
        q <<= 1;
        s--;
    }
    if (q == (1ull << 24)) {
        q >>= 1;
        s++;
    }
    return {q, s};
}

// a / b correctly rounded: the quotient's 24 bits by long division on integers.
Simples quociente(Simples a, Simples b) {
    if (a.m == 0) return {0, 0};
    // a.m * 2^k / b.m lands in [2^23, 2^24) for one k; the ratio of two mantissas lies
    // within a factor of two of 1, so k is 23 or 24.
    int k = 23;
    if (((a.m << k) / b.m) < (1ull << 23)) k = 24;
    uint64_t num = a.m << k, q = num / b.m, resto = num % b.m;
    if (2 * resto > b.m || (2 * resto == b.m && (q & 1))) q++;
    int e = a.e - b.e - k;
    if (q == (1ull << 24)) {
        q >>= 1;
        e++;
    }
    return {q, e};
}

// a * 100 correctly rounded.
Simples vezesCem(Simples a) {
    Simples p = simplesDoInteiro(a.m * 100);
    p.e += a.e;
    return p;
}

float comoFloat(Simples v) { return v.m == 0 ? 0.0f : std::ldexp((float)v.m, v.e); }

// The whole part of a positive value.
int64_t parteInteira(Simples v) {
    if (v.e >= 0) return (int64_t)(v.m << v.e);
    return v.e <= -64 ? 0 : (int64_t)(v.m >> -v.e);
}

uint32_t bits(float f) {
    uint32_t b;
    memcpy(&b, &f, sizeof b);
    return b;
}

}  // namespace

// The reference itself, on values whose single-precision forms are known.
TEST(PorcentagemDeSucesso, ReferenciaDeInteiros) {
    // 1/3 = 0x3eaaaaab, 2/3 = 0x3f2aaaab, 1/10 = 0x3dcccccd, 7/10 = 0x3f333333.
    struct {
        int a, b;
        uint32_t razao;
    } casos[] = {{1, 3, 0x3eaaaaabu}, {2, 3, 0x3f2aaaabu}, {1, 10, 0x3dcccccdu}, {7, 10, 0x3f333333u},
                 {1, 1, 0x3f800000u}, {0, 7, 0u},          {51, 100, 0x3f028f5cu}};
    for (auto& c : casos) {
        SCOPED_TRACE(std::to_string(c.a) + "/" + std::to_string(c.b));
        EXPECT_EQ(bits(comoFloat(quociente(simplesDoInteiro(c.a), simplesDoInteiro(c.b)))), c.razao);
    }
    // 0x3f028f5c * 100 = 51.0000014... rounds to 51 exactly; 0.7f * 100 rounds to 70.
    EXPECT_EQ(bits(comoFloat(vezesCem(quociente(simplesDoInteiro(51), simplesDoInteiro(100))))), bits(51.0f));
    EXPECT_EQ(parteInteira(vezesCem(quociente(simplesDoInteiro(7), simplesDoInteiro(10)))), 70);
}

// Every pair of at most 100 attempts: the ratio and the percentage bit for bit, and so
// its whole part, as the reference gives them.
TEST(PorcentagemDeSucesso, TodosOsParesAteCemTentativas) {
    int pares = 0, iguais = 0, inteirosIguais = 0;
    for (int tentativas = 1; tentativas <= 100; tentativas++) {
        for (int sucessos = 0; sucessos <= tentativas; sucessos++) {
            pares++;
            Simples r = quociente(simplesDoInteiro(sucessos), simplesDoInteiro(tentativas));
            Simples p = vezesCem(r);
            float razao = -1.0f;
            float valor = porcentagemDeSucesso(sucessos, tentativas, &razao);
            bool igual = bits(razao) == bits(comoFloat(r)) && bits(valor) == bits(comoFloat(p));
            EXPECT_TRUE(igual) << sucessos << "/" << tentativas << ": " << valor << " (" << razao << ")";
            iguais += igual;
            inteirosIguais += (int64_t)valor == parteInteira(p);
        }
    }
    EXPECT_EQ(pares, 5150);
    printf("pares %d, iguais a referencia %d (parte inteira %d)\n", pares, iguais, inteirosIguais);
}

// The pairs of the issue by their whole parts, and counts large enough that turning
// them into single precision rounds them.
TEST(PorcentagemDeSucesso, CasosConhecidosEContagensGrandes) {
    struct {
        int a, b, inteiro;
    } conhecidos[] = {{51, 100, 51}, {7, 10, 70}, {9, 10, 90}, {53, 100, 52}, {50, 100, 50}, {0, 1, 0}, {100, 100, 100}};
    for (auto& c : conhecidos) {
        SCOPED_TRACE(std::to_string(c.a) + "/" + std::to_string(c.b));
        EXPECT_EQ((int)porcentagemDeSucesso(c.a, c.b, nullptr), c.inteiro);
    }
    struct {
        int a, b;
    } grandes[] = {{16777217, 16777219}, {16777217, 33554435}, {2147483647, 2147483647}, {1000000007, 2000000011},
                   {33554431, 67108863}, {123456789, 987654321}};
    for (auto& c : grandes) {
        SCOPED_TRACE(std::to_string(c.a) + "/" + std::to_string(c.b));
        Simples r = quociente(simplesDoInteiro((uint64_t)c.a), simplesDoInteiro((uint64_t)c.b));
        float razao;
        float valor = porcentagemDeSucesso(c.a, c.b, &razao);
        EXPECT_EQ(bits(razao), bits(comoFloat(r)));
        EXPECT_EQ(bits(valor), bits(comoFloat(vezesCem(r))));
    }
}
