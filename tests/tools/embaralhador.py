#!/usr/bin/env python3
"""Scrambles a plain text into the client's scrambled form for a TLS id, as found in
"crypto.txt" and in the registry value "psk_keys".

The text is Base64-encoded first; then the character c at position i becomes the
field (D x c - i) x id, D = 7 (the scrambling factor), and the fields are joined
with "/".

    embaralhador.py ID [FILE]     scrambles FILE (or standard input) to standard output
"""
import base64
import os
import sys

DIVISOR_EMBARALHAMENTO = 7


def embaralhar(texto, id_tls):
    """The scrambled form (str) of texto (str, taken as UTF-8, or bytes) for the id."""
    if isinstance(texto, str):
        texto = texto.encode("utf-8")
    codificado = base64.b64encode(texto)
    return "/".join(str((DIVISOR_EMBARALHAMENTO * c - i) * int(id_tls)) for i, c in enumerate(codificado))


def configuracao(servidores, saida="output.log", extras=("failover=1", "debug=0")):
    """A plain configuration text: one "connect" line per server, the "output" line
    (left out when saida is None) and the extra lines, each ended by a line feed."""
    linhas = ["connect=%s" % s for s in servidores]
    if saida is not None:
        linhas.append("output=%s" % saida)
    linhas.extend(extras)
    return "".join(l + "\n" for l in linhas)


def escrever_crypto(pasta_instalacao, texto, id_tls, final="\n"):
    """Writes "crypto.txt" into the installation folder: the scrambled text followed
    by final (a line end, as the client writes it, or nothing)."""
    os.makedirs(pasta_instalacao, exist_ok=True)
    with open(os.path.join(pasta_instalacao, "crypto.txt"), "wb") as arquivo:
        arquivo.write((embaralhar(texto, id_tls) + final).encode("ascii"))


def chave_psk(nome="pdv", tamanho=48):
    """A pre-shared key text: a name, ":" and a key of the given length."""
    return nome + ":" + "".join("0123456789abcdef"[i % 16] for i in range(tamanho))


def main(argv):
    if len(argv) not in (2, 3):
        print(__doc__.strip(), file=sys.stderr)
        return 2
    if len(argv) == 3:
        with open(argv[2], "rb") as arquivo:
            texto = arquivo.read()
    else:
        texto = sys.stdin.buffer.read()
    sys.stdout.write(embaralhar(texto, int(argv[1])))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
