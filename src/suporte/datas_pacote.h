// Dates of a bundle: the zip's entry times, the year-less timestamps of the program's
// own logs ("Dec 19 05:35:49") and the client's dated lines, as ISO 8601 local times.
#pragma once

#include <cstddef>
#include <cstdint>

// A local date and time, without a zone (the PDV's clock); ano 0 when there is none.
struct DataCivil {
    int ano, mes, dia, hora, minuto, segundo;
};

// Days since 1970-01-01 of a civil date (proleptic Gregorian calendar).
int64_t diasCivis(int64_t ano, int mes, int dia);
// Seconds since 1970-01-01 of the date read as if it were UTC, to order and subtract.
int64_t segundosCivis(const DataCivil* data);
// 1 when the fields make a real date and time.
int dataCivilValida(const DataCivil* data);
// "2024-12-19T05:35:49"; "" when the date is none.
void escreverIso(const DataCivil* data, char saida[20]);

// A log timestamp dated by the year of the reference, the time its zip entry was
// written: the program packs a log right after writing its last line, so no line is
// later than that. A month and day past the reference (by more than a day, for the
// zip's two-second steps and a clock moved while packing) belong to the year before,
// as do the December lines of a bundle packed in January. A log spanning more than a
// year cannot be told apart. 0 when the text is no timestamp or there is no reference.
int dataDeHoraLog(const char* hora, size_t tamanho, const DataCivil* referencia, DataCivil* saida);
// The first 19 bytes of a client log line: "2024.05.17 08:03:11" in the output log,
// "17/05/2024 08:03:11" in the dump. 0 when they are not a date.
int dataDeLinhaCliente(const char* linha, size_t tamanho, int dump, DataCivil* saida);
