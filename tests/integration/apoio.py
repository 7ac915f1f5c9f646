"""Shared by the integration tests: runs the real program in a scratch folder and
reads the three logs it leaves there."""
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

AQUI = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(AQUI, "..", "tools"))

import ler_log_dados  # noqa: E402
import pdv  # noqa: E402
import wine  # noqa: E402

PROGRAMA = os.environ.get("VEXDIAGNOSE_BIN", os.path.join(AQUI, "..", "..", "build", "vexdiagnose"))
HORA = r"[A-Z][a-z]{2} [0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2}"

# With VEXDIAGNOSE_WINE (the model Wine prefix) the same tests run the Windows program:
# VEXDIAGNOSE_BIN is then the .exe, each scratch PDV a Windows machine of its own.
PREFIXO_MODELO = os.environ.get("VEXDIAGNOSE_WINE")
SOB_WINE = bool(PREFIXO_MODELO)
PASTA_MAQUINAS = os.path.join(os.path.dirname(PREFIXO_MODELO or "."), "wine-maquinas")
# Set by the build for a program built with ASan + UBSan.
SOB_SANITIZADORES = os.environ.get("VEXDIAGNOSE_SANITIZADO") == "1"


def caminho_visto(caminho):
    """A Linux path as the program under test sees and logs it."""
    return wine.caminho_windows(caminho) if SOB_WINE else caminho


# The program's first argument as it logs it.
PROGRAMA_VISTO = caminho_visto(PROGRAMA)


def texto_com_lf(dados):
    """A text file the program wrote, with LF line ends: the Windows program ends the
    lines it writes with CR LF (a line it copied keeps no CR of its own)."""
    if not SOB_WINE or dados is None:
        return dados
    assert b"\r\r\n" not in dados, "a copied line kept its CR: %r" % dados[:200]
    return dados.replace(b"\r\n", b"\n")


class Execucao:
    def __init__(self, pasta, processo):
        self.pasta = pasta
        self.codigo = processo.returncode
        self.saida = processo.stdout
        self.erros = processo.stderr

    def ler(self, nome):
        caminho = os.path.join(self.pasta, "logs", nome)
        if not os.path.exists(caminho):
            return None
        with open(caminho, "rb") as arquivo:
            return arquivo.read()

    def linhas_main(self):
        """Messages of the main log, without their timestamps."""
        return _mensagens(self.ler("vexdiagnose.log"))

    def linhas_diag(self):
        return _mensagens(self.ler("vexdiagnose.diag"))

    def dados(self):
        """The data log's entries, each a dict (hora, nivel, funcao, linha, mensagem)."""
        caminho = os.path.join(self.pasta, "logs", "vexdiagnose.data")
        if not os.path.exists(caminho):
            return []
        entradas = [ler_log_dados.analisar(e) for e in ler_log_dados.ler_entradas(caminho)]
        assert all(entradas), "an entry of the data log does not have the line form"
        return entradas

    def mensagens_dados(self, funcao=None):
        return [e["mensagem"] for e in self.dados() if funcao is None or e["funcao"] == funcao]


def _mensagens(conteudo):
    if conteudo is None:
        return []
    saida = []
    for linha in conteudo.decode("utf-8").split("\n")[:-1]:
        if SOB_WINE:
            # Windows text files end their lines with CR LF.
            assert linha.endswith("\r"), "Windows log line without its CR: %r" % linha
            linha = linha[:-1]
        m = re.match(HORA + " # (.*)$", linha, re.S)
        assert m, "main log line without its timestamp: %r" % linha
        saida.append(m.group(1))
    return saida


class TesteComPasta(unittest.TestCase):
    """A test with a scratch folder of its own, kept when the test fails."""

    def setUp(self):
        self.pasta = tempfile.mkdtemp(prefix="vexdiag-int-")
        self.maquina = None
        if SOB_WINE:
            self.maquina = wine.MaquinaWine(PREFIXO_MODELO, PASTA_MAQUINAS)
            self.addCleanup(self.maquina.encerrar)

    def tearDown(self):
        resultado = self._outcome.result
        falhas = [t for t, _ in resultado.errors + resultado.failures if t is self or getattr(t, "test_case", None) is self]
        if falhas:
            print("scratch folder kept:", self.pasta, file=sys.stderr)
        else:
            shutil.rmtree(self.pasta, ignore_errors=True)

    def configurar(self, **chaves):
        """Writes a settings file into the scratch folder and returns the environment
        that names it."""
        import json
        caminho = os.path.join(self.pasta, "vexdiagnose.json")
        with open(caminho, "w", encoding="utf-8") as arquivo:
            json.dump(chaves, arquivo)
        return {"VEXDIAGNOSE_CONFIG": caminho}

    def executar(self, *argumentos, ambiente=None, criar_logs=True, tempo_limite=120):
        if criar_logs:
            os.makedirs(os.path.join(self.pasta, "logs"), exist_ok=True)
        if SOB_WINE:
            env = self._preparar_wine(dict(ambiente or {}))
            processo = self.maquina.executar(
                [PROGRAMA] + list(argumentos), cwd=self.pasta, env=env, capture_output=True,
                timeout=tempo_limite)
            return Execucao(self.pasta, processo)
        env = dict(os.environ)
        # No screen unless a test brings its own: an interactive run then ends by itself.
        env.pop("DISPLAY", None)
        env.pop("WAYLAND_DISPLAY", None)
        pdv.aplicar_ambiente(env, ambiente)
        processo = subprocess.run(
            self.envolver([PROGRAMA] + list(argumentos)), cwd=self.pasta, env=env, capture_output=True,
            timeout=tempo_limite)
        return Execucao(self.pasta, processo)

    def envolver(self, comando):
        """The command line of a native run; a test may wrap it (in a namespace of its own)."""
        return comando

    def _preparar_wine(self, ambiente):
        """The Windows form of the PDV: its registry file imported into HKLM, its
        program-files folders set where Windows keeps them, Linux paths as Z: paths."""
        self.maquina.usar_registro(ambiente.pop("VEXDIAGNOSE_REGISTRY", None))
        pastas = [ambiente.pop(n, None) for n in ("PROGRAMFILES", "PROGRAMFILES(X86)")]
        self.maquina.usar_pastas(*[_forma_windows(p) for p in pastas])
        return pdv.aplicar_ambiente(dict(self.maquina.env), ambiente, _forma_windows)


def _forma_windows(valor):
    """An absolute Linux path becomes the Z: path a Windows program takes; other values
    stay as they are."""
    if isinstance(valor, str) and valor.startswith("/"):
        return wine.caminho_windows(valor)
    return valor
