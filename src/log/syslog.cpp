#include "platform/plataforma.h"

#include "app/resultados.h"
#include "log/syslog.h"

// Until the datagram sender lands, a result handed over is only released.
int syslog(TestResultInfo* resultado) {
    if (resultado) liberarTestResultInfo(resultado);
    return 0;
}
