// The two clocks a certificate's dates are weighed against: this PDV's, and a date
// that has surely passed, the day this program was compiled.
#pragma once

#include <cstddef>
#include <cstdint>

struct Relogios {
    int64_t agora;       // this PDV's clock, seconds since 1970 (UTC)
    int64_t compilacao;  // the program's build date, in the same seconds
};

// The start of the day before the compiler's own date (__DATE__, the build machine's
// local day): a day earlier, so that no zone of the build machine puts it in the
// future of a correct clock.
int64_t dataDaCompilacao();
// This PDV's clock now and the build date.
Relogios relogiosAtuais();
// Days since 1970-01-01 of a civil date (the proleptic Gregorian calendar).
int64_t diasDesde1970(int64_t ano, unsigned mes, unsigned dia);
// A moment as "YYYY-MM-DD" (UTC), the form the causes show dates in.
void formatarDia(int64_t segundos, char* texto, size_t tamanho);
