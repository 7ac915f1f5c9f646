#!/usr/bin/env python3
"""The same healthy silent run, timed with the native program and with the Windows
program under Wine, side by side: runs interleaved (the order swapped every round),
the medians, the ratio, the lines each run wrote and how busy the machine was.
Prints figures only.

    bench_silenciosa.py --nativo build/vexdiagnose --windows build-win32/vexdiagnose.exe
                        [--rodadas N] [--saida arquivo|nulo|cano]

Needs root (the services stand-in listens on 443) and the model Wine prefix that the
Windows tests use (made when missing, in build-win32/wine-prefix by default).
"""
import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import threading
import time

RAIZ = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(RAIZ, "tests", "tools"))

import pdv  # noqa: E402
import servicos  # noqa: E402
import wine  # noqa: E402

SEM_PROXY = ("http_proxy", "https_proxy", "HTTPS_PROXY", "ALL_PROXY", "all_proxy", "VEXDIAGNOSE_SENHA_CHAVE")


def forma_windows(valor):
    if isinstance(valor, str) and valor.startswith("/"):
        return wine.caminho_windows(valor)
    return valor


def linhas_dos_logs(pasta):
    total = 0
    for nome in ("vexdiagnose.log", "vexdiagnose.diag", "vexdiagnose.data"):
        caminho = os.path.join(pasta, "logs", nome)
        if os.path.exists(caminho):
            with open(caminho, "rb") as arquivo:
                total += arquivo.read().count(b"\n")
    return total


def preparar_logs(pasta):
    shutil.rmtree(os.path.join(pasta, "logs"), ignore_errors=True)
    os.makedirs(os.path.join(pasta, "logs"))


def main(argv):
    analisador = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    analisador.add_argument("--nativo", required=True)
    analisador.add_argument("--windows", required=True)
    analisador.add_argument("--rodadas", type=int, default=7)
    analisador.add_argument("--saida", choices=("arquivo", "nulo", "cano"), default="arquivo",
                            help="where the programs' standard output and error go (default: a plain file)")
    analisador.add_argument("--prefixo", help="the model Wine prefix (default: beside the Windows program)")
    opcoes = analisador.parse_args(argv[1:])
    nativo = os.path.abspath(opcoes.nativo)
    windows = os.path.abspath(opcoes.windows)
    modelo = os.path.abspath(opcoes.prefixo or os.path.join(os.path.dirname(windows), "wine-prefix"))
    wine.criar_modelo(modelo)

    pasta = tempfile.mkdtemp(prefix="vexdiag-bench-silenciosa-")
    maquina = None
    s = servicos.Servicos(os.path.join(pasta, "pki"))
    s.iniciar()
    try:
        import json
        configuracao = os.path.join(pasta, "vexdiagnose.json")
        with open(configuracao, "w", encoding="utf-8") as arquivo:
            json.dump(servicos.configuracoes_para(s.endereco, s.pki), arquivo)
        ambiente = pdv.criar_pdv(pasta)
        ambiente["VEXDIAGNOSE_CONFIG"] = configuracao
        for nome in SEM_PROXY:
            ambiente[nome] = None

        env_nativo = pdv.aplicar_ambiente(dict(os.environ), dict(ambiente))
        env_nativo.pop("DISPLAY", None)
        env_nativo.pop("WAYLAND_DISPLAY", None)

        maquina = wine.MaquinaWine(modelo, os.path.join(os.path.dirname(modelo), "wine-maquinas"))
        para_wine = dict(ambiente)
        maquina.usar_registro(para_wine.pop("VEXDIAGNOSE_REGISTRY", None))
        pastas = [para_wine.pop(n, None) for n in ("PROGRAMFILES", "PROGRAMFILES(X86)")]
        maquina.usar_pastas(*[forma_windows(p) for p in pastas])
        env_wine = pdv.aplicar_ambiente(dict(maquina.env), para_wine, forma_windows)

        # Where standard output and error go (--saida): a plain file; /dev/null, which
        # the Windows run time takes for a console (an unbuffered stream, written byte
        # by byte); or a pipe, drained beside the run. Each run is timed to the end of
        # its process: Wine's desktop process lingers a second after the machine's last
        # program and holds the pipe open that long.
        arquivo_saida = os.path.join(pasta, "saida.txt")

        def rodar(comando, env):
            if opcoes.saida == "arquivo":
                destino = open(arquivo_saida, "wb")
            elif opcoes.saida == "nulo":
                destino = open(os.devnull, "wb")
            else:
                destino = subprocess.PIPE
            try:
                inicio = time.monotonic()
                processo = subprocess.Popen(comando, cwd=pasta, env=env, stdout=destino, stderr=subprocess.STDOUT)
                if destino is subprocess.PIPE:
                    leitor = threading.Thread(target=processo.stdout.read)
                    leitor.start()
                codigo = processo.wait(timeout=300)
                segundos = time.monotonic() - inicio
                if destino is subprocess.PIPE:
                    leitor.join(timeout=60)
                    processo.stdout.close()
                return codigo, segundos
            finally:
                if destino is not subprocess.PIPE:
                    destino.close()

        def rodar_nativo():
            return rodar([nativo, "-s"], env_nativo)

        def rodar_windows():
            # The machine's session is up before the clock starts (as in the tests):
            # what is timed is the program, not Wine's boot.
            maquina.iniciar_sessao()
            return rodar(["wine", windows, "-s"], env_wine)

        # A program of the machine's own stays running through the rounds, so that each
        # run finds the session as the previous one left it, its desktop process up: as a
        # PDV's Windows is. Without it the desktop may end between two runs and be started
        # again inside the next one's time (about a second that is Wine's, not ours).
        maquina.iniciar_sessao()
        residente = subprocess.Popen(["wine", "cmd"], env=env_wine, stdin=subprocess.PIPE,
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        tempos = {"linux": [], "wine": []}
        linhas = {"linux": [], "wine": []}
        carga_antes = os.getloadavg()
        # One run of each first, not counted: caches and the session warmed alike.
        preparar_logs(pasta)
        rodar_nativo()
        preparar_logs(pasta)
        rodar_windows()
        for rodada in range(opcoes.rodadas):
            ordem = ("linux", "wine") if rodada % 2 == 0 else ("wine", "linux")
            for qual in ordem:
                preparar_logs(pasta)
                codigo, segundos = rodar_nativo() if qual == "linux" else rodar_windows()
                if codigo != 0:
                    print("%s run %d ended with %d" % (qual, rodada, codigo), file=sys.stderr)
                tempos[qual].append(segundos)
                linhas[qual].append(linhas_dos_logs(pasta))
        carga_depois = os.getloadavg()
        residente.stdin.close()
        residente.wait(timeout=60)

        print("healthy silent run, %d interleaved rounds, output to %s, %d processors"
              % (opcoes.rodadas, {"arquivo": "a file", "nulo": "/dev/null", "cano": "a pipe"}[opcoes.saida],
                 os.cpu_count() or 0))
        for qual, programa in (("linux", nativo), ("wine", windows)):
            t = tempos[qual]
            print("  %-5s median %.2f s  (min %.2f, max %.2f)  log lines %d  %s"
                  % (qual, statistics.median(t), min(t), max(t), statistics.median(linhas[qual]), programa))
        print("  wine / linux (medians): %.2f" % (statistics.median(tempos["wine"]) / statistics.median(tempos["linux"])))
        print("  load average before: %.2f %.2f %.2f  after: %.2f %.2f %.2f" % (carga_antes + carga_depois))
    finally:
        s.parar()
        if maquina:
            maquina.encerrar()
        shutil.rmtree(pasta, ignore_errors=True)


if __name__ == "__main__":
    main(sys.argv)
