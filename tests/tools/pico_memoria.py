#!/usr/bin/env python3
"""Runs a command and writes its peak resident memory in KB (the kernel's ru_maxrss of
the process, as wait4 gives it) to a file; ends with the command's exit code.

    pico_memoria.py ARQUIVO COMANDO [ARGUMENTOS...]"""
import os
import subprocess
import sys


def main():
    destino, comando = sys.argv[1], sys.argv[2:]
    processo = subprocess.Popen(comando)
    _, estado, uso = os.wait4(processo.pid, 0)
    processo.returncode = os.waitstatus_to_exitcode(estado)
    with open(destino, "w") as arquivo:
        arquivo.write("%d\n" % uso.ru_maxrss)
    sys.exit(processo.returncode if processo.returncode >= 0 else 128 - processo.returncode)


if __name__ == "__main__":
    main()
