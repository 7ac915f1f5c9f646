#!/usr/bin/env python3
"""Writes the client's own logs for tests, each line dated relative to now.

Two timestamp forms: the output log's "2024.05.17 08:03:11" (forma "log") and
"dump.log"'s "17/05/2024 08:03:11" (forma "dump"). The program takes these times as
standard time, so the fields written are those of standard time for the instant
(daylight saving left out); a line dated s seconds ago is then read back exactly s
seconds before now, in any time zone.

    escrever_log(caminho, [(600, "s_connect: connected srv1"), (30, "sent to socket")])

The first line of a file is never examined by the program's cuts; pass cabecalho
to put a line of your own before the dated ones.
"""
import time

FORMATOS = {"log": "%Y.%m.%d %H:%M:%S", "dump": "%d/%m/%Y %H:%M:%S"}


def data(segundos_atras, forma="log", agora=None):
    """The timestamp text of the instant segundos_atras before now (negative: ahead)."""
    instante = (time.time() if agora is None else agora) - segundos_atras
    return time.strftime(FORMATOS[forma], time.gmtime(int(instante) - time.timezone))


def linha(segundos_atras, texto, forma="log", agora=None):
    return data(segundos_atras, forma, agora) + " " + texto


def escrever_log(caminho, linhas, forma="log", fim="\n", cabecalho=None, agora=None, modo="wb"):
    """Writes (segundos_atras, texto) pairs in the order given (oldest first, as the
    client appends), each ended by fim ("\\n" or "\\r\\n")."""
    agora = time.time() if agora is None else agora
    partes = []
    if cabecalho is not None:
        partes.append(cabecalho + fim)
    for segundos, texto in linhas:
        partes.append(linha(segundos, texto, forma, agora) + fim)
    with open(caminho, modo) as arquivo:
        arquivo.write("".join(partes).encode("utf-8"))
