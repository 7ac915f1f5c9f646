#!/usr/bin/env python3
"""An endless integrity page: a socket peer on port 5010 streams the page again and
again without a length, and one silent run of each program reads it. The programs'
runs are interleaved (the order swapped every round); for each, the medians of the
run's time and of its peak resident memory (wait4's ru_maxrss), the bytes the peer
sent, and how busy the machine was. Prints figures only.

    bench_pagina_sem_fim.py --agora PROGRAMA [--antes PROGRAMA] [--rodadas N] [--guarda MB]

--antes is a build of an earlier commit, to compare with (./dev bench takes it from
VEX_BENCH_ANTES).

--guarda is what the peer sends at most (default 2048 MB, the issue's figure): a
program that keeps reading meets it, or its transfer limit (120 s), first. Needs root
(the services stand-in listens on 443)."""
import argparse
import json
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

RAIZ = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(RAIZ, "tests", "tools"))

import pares  # noqa: E402
import pdv  # noqa: E402
import servicos  # noqa: E402

SEM_PROXY = ("http_proxy", "https_proxy", "HTTPS_PROXY", "ALL_PROXY", "all_proxy", "VEXDIAGNOSE_SENHA_CHAVE")


def rodar(programa, pasta, env):
    shutil.rmtree(os.path.join(pasta, "logs"), ignore_errors=True)
    os.makedirs(os.path.join(pasta, "logs"))
    inicio = time.monotonic()
    with open(os.path.join(pasta, "saida.txt"), "wb") as saida:
        processo = subprocess.Popen([programa, "-s"], cwd=pasta, env=env, stdout=saida, stderr=subprocess.STDOUT)
        _, estado, uso = os.wait4(processo.pid, 0)
    return time.monotonic() - inicio, uso.ru_maxrss, os.waitstatus_to_exitcode(estado)


def main(argv):
    analisador = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    analisador.add_argument("--antes")
    analisador.add_argument("--agora", required=True)
    analisador.add_argument("--rodadas", type=int, default=3)
    analisador.add_argument("--guarda", type=int, default=2048)
    opcoes = analisador.parse_args(argv[1:])
    programas = {"agora": os.path.abspath(opcoes.agora)}
    if opcoes.antes:
        programas = {"antes": os.path.abspath(opcoes.antes), "agora": programas["agora"]}
    pasta = tempfile.mkdtemp(prefix="vexdiag-bench-pagina-")
    s = servicos.Servicos(os.path.join(pasta, "pki"))
    s.iniciar()
    try:
        endereco = pares.endereco_livre([pares.PORTA_PAGINA])
        configuracao = os.path.join(pasta, "vexdiagnose.json")
        chaves = servicos.configuracoes_para(s.endereco, s.pki)
        chaves["hostPortal"] = endereco
        with open(configuracao, "w", encoding="utf-8") as arquivo:
            json.dump(chaves, arquivo)
        ambiente = pdv.criar_pdv(pasta)
        ambiente["VEXDIAGNOSE_CONFIG"] = configuracao
        for nome in SEM_PROXY:
            ambiente[nome] = None
        env = pdv.aplicar_ambiente(dict(os.environ), dict(ambiente))
        env.pop("DISPLAY", None)
        env.pop("WAYLAND_DISPLAY", None)
        figuras = {q: {"segundos": [], "pico": [], "enviados": []} for q in programas}
        carga_antes = os.getloadavg()
        for rodada in range(opcoes.rodadas):
            ordem = list(programas) if rodada % 2 == 0 else list(reversed(list(programas)))
            for qual in ordem:
                with pares.ParSoquete(endereco, pares.PORTA_PAGINA, "sem_fim", total=opcoes.guarda << 20) as par:
                    segundos, pico, codigo = rodar(programas[qual], pasta, env)
                if codigo != 0:
                    print("%s run %d ended with %d" % (qual, rodada, codigo), file=sys.stderr)
                figuras[qual]["segundos"].append(segundos)
                figuras[qual]["pico"].append(pico)
                figuras[qual]["enviados"].append(par.enviados)
        carga_depois = os.getloadavg()
        print("endless integrity page (peer's guard %d MB), %d interleaved rounds, %d processors"
              % (opcoes.guarda, opcoes.rodadas, os.cpu_count() or 0))
        for qual, programa in programas.items():
            f = figuras[qual]
            print("  %-5s run median %.2f s (min %.2f, max %.2f)  peak RSS median %.1f MB (max %.1f)  "
                  "peer sent %.1f MB  %s"
                  % (qual, statistics.median(f["segundos"]), min(f["segundos"]), max(f["segundos"]),
                     statistics.median(f["pico"]) / 1024, max(f["pico"]) / 1024,
                     statistics.median(f["enviados"]) / 1048576, programa))
        print("  load average before: %.2f %.2f %.2f  after: %.2f %.2f %.2f" % (carga_antes + carga_depois))
    finally:
        s.parar()
        shutil.rmtree(pasta, ignore_errors=True)


if __name__ == "__main__":
    main(sys.argv)
