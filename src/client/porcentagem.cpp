#include "platform/plataforma.h"

#include "client/porcentagem.h"

// A value stored to a single-precision variable in memory and read back. The 32-bit
// Windows program computes on the x87 unit (it must run on processors without SSE2),
// whose registers are wider: without the store the quotient goes unrounded into the
// product, and 51 of 100 gives 50. One rounding from the wider register to single is
// the correctly rounded result of the one operation.
static float emPrecisaoSimples(float valor) {
    volatile float guardado = valor;
    return guardado;
}

float porcentagemDeSucesso(int sucessos, int tentativas, float* razao) {
    float quociente = emPrecisaoSimples(emPrecisaoSimples((float)sucessos) / emPrecisaoSimples((float)tentativas));
    if (razao) *razao = quociente;
    return emPrecisaoSimples(quociente * 100.0f);
}
