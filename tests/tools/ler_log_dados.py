#!/usr/bin/env python3
"""Reads the program's scrambled data log back in plain text.

Each entry is one line of numbers separated by "/"; the number n at position i
stands for the byte (n / M + i) / D, with integer division truncated toward zero,
D = 7 (the scrambling factor) and M = 13 (the data log's key).

    ler_log_dados.py logs/vexdiagnose.data      prints one plain entry per line
"""
import re
import sys

DIVISOR_EMBARALHAMENTO = 7
CHAVE_LOG_DADOS = 13

# "Dec 19 05:35:49 [INFO] argumentCheck() - Linha 293 # SILENTE MODE LIGADO\n"
FORMATO_LINHA = re.compile(
    rb"^(?P<hora>.{15}|\(null\)) \[(?P<nivel>[A-Z]+)\] (?P<funcao>.*?)\(\) - Linha (?P<linha>-?\d+) # (?P<mensagem>.*)\n$",
    re.S)


def _div(a, b):
    """Integer division truncated toward zero, as C does it."""
    q = abs(a) // abs(b)
    return q if (a >= 0) == (b > 0) else -q


def desembaralhar(entrada, chave=CHAVE_LOG_DADOS):
    """The bytes of one scrambled entry (without the file's own line feed)."""
    saida = bytearray()
    for i, campo in enumerate(c for c in entrada.split(b"/") if c):
        n = int(campo)
        saida.append(_div(i + _div(n, chave), DIVISOR_EMBARALHAMENTO) & 0xFF)
    return bytes(saida)


def ler_entradas(caminho):
    """Every entry of a data log file as plain bytes."""
    with open(caminho, "rb") as arquivo:
        conteudo = arquivo.read()
    return [desembaralhar(l.rstrip(b"\r")) for l in conteudo.split(b"\n") if l.strip()]


def analisar(entrada):
    """A dict with hora, nivel, funcao, linha (int) and mensagem (str), or None."""
    m = FORMATO_LINHA.match(entrada)
    if not m:
        return None
    return {
        "hora": m.group("hora").decode("utf-8", "replace"),
        "nivel": m.group("nivel").decode(),
        "funcao": m.group("funcao").decode("utf-8", "replace"),
        "linha": int(m.group("linha")),
        "mensagem": m.group("mensagem").decode("utf-8", "replace"),
    }


def main(argv):
    if len(argv) != 2:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    for entrada in ler_entradas(argv[1]):
        sys.stdout.buffer.write(entrada if entrada.endswith(b"\n") else entrada + b"\n")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
