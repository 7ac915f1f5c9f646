#include "platform/plataforma.h"

#include "client/comparacao_datas.h"

int compararDataFormatoApi(const char* texto, int32_t toleranciaSegundos) {
    time_t agora = platAgora();
    int ano, mes, dia, hora, minuto, segundo;
    if (!texto || sscanf(texto, "%d-%d-%d %d:%d:%d", &ano, &mes, &dia, &hora, &minuto, &segundo) < 6) return -2;
    struct tm data;
    memset(&data, 0, sizeof data);
    data.tm_year = ano - 1900;
    data.tm_mon = mes - 1;
    data.tm_mday = dia;
    data.tm_hour = hora;
    data.tm_min = minuto;
    data.tm_sec = segundo;
    data.tm_isdst = -1;
    time_t convertido = platMktime(&data);
    if (convertido == (time_t)-1) return -2;
    double diferenca = difftime(agora, convertido);
    double janela = (double)toleranciaSegundos;
    if (diferenca > janela) return 1;
    if (diferenca < -janela) return -1;
    return 0;
}
