"""Both programs, main and support, in a PDV folder whose name is outside ASCII, as
C:\\Users\\João\\PDV 1 or C:\\Users\\Łukasz\\PDV 1 (the second has no form in the ANSI code
page of a Western machine). The Windows programs run from such a folder on the Wine
machine's drive C:, the native ones from a folder of the same name; each main program
finds its settings file beside itself and the client's files under a program-files
folder inside the PDV folder. Their datagrams and logs must be the same apart from the
folder's form, and both support programs must answer alike on the files there."""
import json
import os
import re
import shutil
import subprocess
import unittest

from apoio import HORA, PROGRAMA, SOB_WINE, TesteComPasta
from coletor import ColetorUdp, analisar_datagrama
import embaralhador
import ler_log_dados
import log_cliente
import pdv

PROGRAMA_NATIVO = os.environ.get("VEXDIAGNOSE_BIN_NATIVO")
SUPORTE_WINDOWS = os.environ.get("VEXDIAGNOSE_SUPORTE")
SUPORTE_NATIVO = os.path.join(os.environ.get("VEXDIAGNOSE_BUILD", ""), "vexdiagnose-suporte")
ZIP = "vxe-%s.zip" % pdv.ID_PADRAO
PAGINA = "página esperada.html"
HORAS_72 = 72 * 3600
# An interactive run that failed before leaves its diag line: the silent run then packs
# the bundle.
DIAG = "Dec 01 10:00:00 # TEST[chk_tls   ] NUMBER[1] ACTION[files          ] RESULT[ 0  ] MESSAGE[x . ]\n"


def mensagens(conteudo, windows):
    """The main log's messages without their times; a Windows log ends each line with CR LF."""
    saida = []
    for linha in conteudo.decode("utf-8").split("\n")[:-1]:
        if windows:
            assert linha.endswith("\r"), linha
            linha = linha[:-1]
        m = re.match(HORA + " # (.*)$", linha, re.S)
        assert m, linha
        saida.append(m.group(1))
    return saida


def _ler(caminho):
    with open(caminho, "rb") as arquivo:
        return arquivo.read()


class Pdv:
    """One PDV folder with the client installed and a diag line left by an earlier run:
    where it is on Linux, its form for the program that runs there (None: the Linux
    path itself), and the main program copied into it."""

    def __init__(self, linux, forma, programa, nome_programa):
        self.linux = linux
        self.forma = forma or linux  # the folder as its program sees it
        os.makedirs(os.path.join(linux, "logs"))
        self.ambiente = pdv.criar_pdv(linux)
        self.programas = self.ambiente["PROGRAMFILES(X86)"]
        instalacao = pdv.pasta_instalacao(self.programas)
        embaralhador.escrever_crypto(instalacao, embaralhador.configuracao(["srv1.example:443", "srv2.example:443"]),
                                     int(pdv.ID_PADRAO))
        self.crypto = os.path.join(instalacao, "crypto.txt")
        log_cliente.escrever_log(os.path.join(instalacao, "output.log"),
                                 [(HORAS_72 + 600, "s_connect: antiga"), (3 * 3600, "s_connect: connected"),
                                  (60, "sent to socket 0 byte(s)")], cabecalho="cabecalho")
        log_cliente.escrever_log(os.path.join(instalacao, "dump.log"),
                                 [(HORAS_72 + 600, "dump antigo"), (7200, "dump recente"), (10, "dump mais novo")],
                                 forma="dump", cabecalho="cabecalho", fim="\r\n")
        with open(os.path.join(linux, "logs", "vexdiagnose.diag"), "w") as arquivo:
            arquivo.write(DIAG)
        with open(os.path.join(linux, PAGINA), "wb") as arquivo:
            arquivo.write(b"<html>integridade</html>\n")
        self.programa = os.path.join(linux, nome_programa)
        shutil.copy2(programa, self.programa)

    def em_forma(self, caminho):
        """A Linux path inside the folder as the folder's program sees it."""
        if self.forma == self.linux:
            return caminho
        return self.forma + "\\" + os.path.relpath(caminho, self.linux).replace("/", "\\")

    def configurar(self, coletor):
        # Found only beside the program: no VEXDIAGNOSE_CONFIG anywhere.
        with open(os.path.join(self.linux, "vexdiagnose.json"), "w", encoding="utf-8") as arquivo:
            json.dump({"hostColetorSyslog": coletor, "paginaIntegridadeEsperada": PAGINA}, arquivo)


def normalizar(texto, pares):
    """The text with each path of the Windows PDV in the native one's form."""
    for windows, nativo in pares:
        texto = texto.replace(windows, nativo)
    return texto


def sem_horas(texto, coletor):
    """What differs between any two runs: the times, the durations, the collector's
    address (each run has a collector of its own)."""
    texto = re.sub(HORA, "HORA", texto)
    texto = re.sub(r"[0-9]+\.[0-9]+ segundos", "N segundos", texto)
    # The time a request took, as the data log's evidence tells it.
    texto = re.sub(r"[0-9]+\.[0-9] s de ([0-9]+) s de conexão", r"N s de \1 s de conexão", texto)
    return texto.replace(coletor, "COLETOR")


@unittest.skipUnless(SOB_WINE and PROGRAMA_NATIVO and SUPORTE_WINDOWS,
                     "needs both programs under Wine and the native ones")
class TestePastasForaDoAscii(TesteComPasta):
    def pdvs(self, nome):
        """The native PDV in the scratch folder, the Windows one under the Wine machine's
        C:\\users; each folder named nome\\PDV 1."""
        nativo = Pdv(os.path.join(self.pasta, nome, "PDV 1"), None, PROGRAMA_NATIVO, "vexdiagnose")
        windows_linux = os.path.join(self.maquina.prefixo, "drive_c", "users", nome, "PDV 1")
        windows = Pdv(windows_linux, "C:\\users\\%s\\PDV 1" % nome, PROGRAMA, "vexdiagnose.exe")
        return nativo, windows

    def rodar(self, p, windows):
        with ColetorUdp() as coletor:
            self.coletor = coletor.endereco
            p.configurar(coletor.endereco)
            if windows:
                self.maquina.usar_registro(p.ambiente["VEXDIAGNOSE_REGISTRY"])
                self.maquina.usar_pastas(p.em_forma(p.ambiente["PROGRAMFILES"]), p.em_forma(p.programas))
                env = dict(self.maquina.env)
                env.pop("VEXDIAGNOSE_CONFIG", None)
                r = self.maquina.executar([p.em_forma(p.programa), "-s"], cwd=p.linux, env=env, capture_output=True,
                                          timeout=120)
            else:
                env = pdv.aplicar_ambiente(dict(os.environ), p.ambiente)
                env.pop("VEXDIAGNOSE_CONFIG", None)
                r = subprocess.run([p.programa, "-s"], cwd=p.linux, env=env, capture_output=True, timeout=120)
            self.assertEqual(r.returncode, 0, r.stderr[-2000:])
            entradas = self.dados(os.path.join(p.linux, "logs", "vexdiagnose.data"))
            enviados = sum(1 for e in entradas if e["nivel"] == "SYSLOG")
            datagramas = coletor.esperar(enviados, limite=10)
        return datagramas, entradas

    def dados(self, caminho):
        entradas = [ler_log_dados.analisar(e) for e in ler_log_dados.ler_entradas(caminho)]
        self.assertTrue(all(entradas))
        return entradas

    def suporte(self, p, windows, argumentos):
        """A support program in the PDV folder; its paths given in the folder's form."""
        argumentos = [p.em_forma(a) if a.startswith(p.linux) else a for a in argumentos]
        if windows:
            r = self.maquina.executar([SUPORTE_WINDOWS] + argumentos, cwd=p.linux, input=b"", capture_output=True,
                                      timeout=120)
        else:
            r = subprocess.run([SUPORTE_NATIVO] + argumentos, cwd=p.linux, input=b"", capture_output=True,
                               timeout=120)
        return r.returncode, r.stdout, r.stderr

    def comparar(self, nome):
        nativo, windows = self.pdvs(nome)
        # What a Windows program reads and writes there is in UTF-16 on disk: this Linux
        # folder is the same one only when the name went through whole.
        self.assertTrue(os.path.isdir(os.path.join(self.maquina.prefixo, "drive_c", "users", nome)))

        # The Windows PDV's paths in the native one's form, longest first: the settings
        # file, the program, the program-files folder, the folder itself.
        pares = [(windows.em_forma(os.path.join(windows.linux, "vexdiagnose.json")),
                  os.path.join(nativo.linux, "vexdiagnose.json")),
                 (windows.em_forma(windows.programa), nativo.programa),
                 (windows.em_forma(windows.programas), nativo.programas), (windows.forma, nativo.linux)]
        vistos = {}
        for p, e_windows in ((nativo, False), (windows, True)):
            datagramas, entradas = self.rodar(p, e_windows)
            trocar = lambda t: sem_horas(normalizar(t, pares) if e_windows else t, self.coletor)
            principal = _ler(os.path.join(p.linux, "logs", "vexdiagnose.log"))
            dados = _ler(os.path.join(p.linux, "logs", "vexdiagnose.data"))
            for conteudo in (principal, dados):
                conteudo.decode("utf-8")  # never the ANSI code page
            self.assertIn(p.forma.encode("utf-8"), principal + b"".join(
                e["mensagem"].encode("utf-8") for e in entradas))
            # The settings file was found beside the program (the collector is only
            # there) and the page it names was read from the folder.
            self.assertTrue(datagramas, "no datagram: the settings file was not found")
            erros = [e["mensagem"] for e in entradas if e["nivel"] == "ERROR" and "configura" in e["mensagem"]]
            self.assertEqual(erros, [])
            campos = []
            for d in datagramas:
                c = analisar_datagrama(d)
                self.assertIsNotNone(c, d)
                del c["hora"], c["base64"]
                c["mensagem"] = trocar(c["mensagem"])
                campos.append(c)
            linhas = [trocar(l) for l in mensagens(principal, e_windows)]
            registros = [(e["nivel"], e["funcao"], e["linha"], trocar(e["mensagem"])) for e in entradas]
            vistos[e_windows] = (campos, linhas, registros)
            self.assertTrue(os.path.isfile(os.path.join(p.linux, ZIP)), "no bundle in the folder")

        self.maxDiff = None
        (campos_n, linhas_n, registros_n), (campos_w, linhas_w, registros_w) = vistos[False], vistos[True]
        self.assertTrue({c["teste"] for c in campos_n} >= {"chk_tls", "chk_cfg", "srv_tls", "srv_end", "tst_end"},
                        campos_n)
        self.assertEqual(campos_w, campos_n)
        self.assertEqual(linhas_w, linhas_n)
        self.assertEqual(registros_w, registros_n)

        # Both support programs on the same files: each main program's, copied into
        # both folders.
        for origem, pasta in ((nativo, "do nativo"), (windows, "do Windows")):
            with self.subTest(arquivos=pasta):
                casos = []
                for p in (nativo, windows):
                    destino = os.path.join(p.linux, "suporte " + pasta)
                    os.makedirs(destino)
                    for nome_arquivo, caminho in (("vexdiagnose.data", os.path.join(origem.linux, "logs",
                                                                                     "vexdiagnose.data")),
                                                  (ZIP, os.path.join(origem.linux, ZIP)),
                                                  ("crypto.txt", origem.crypto)):
                        shutil.copy2(caminho, os.path.join(destino, nome_arquivo))
                    conteudo = _ler(os.path.join(destino, ZIP))
                    # A bundle cut in transit: its central directory lost.
                    with open(os.path.join(destino, "cortado " + ZIP), "wb") as arquivo:
                        arquivo.write(conteudo[:len(conteudo) * 2 // 3])
                    relativo = "suporte " + pasta + "\\"
                    casos.append([
                        (["dados", os.path.join(destino, "vexdiagnose.data")], 0),
                        (["dados", "--nivel", "ERROR,SYSLOG", relativo + "vexdiagnose.data"], 0),
                        (["config", "--id", pdv.ID_PADRAO, os.path.join(destino, "crypto.txt")], 0),
                        (["pacote", os.path.join(destino, ZIP)], 0),
                        (["pacote", "--json", relativo + ZIP], 0),
                        (["pacote", os.path.join(destino, "cortado " + ZIP)], 3),
                        (["dados", os.path.join(destino, "falta.data")], 1),
                    ])
                for (argumentos_n, codigo), (argumentos_w, _) in zip(*casos):
                    with self.subTest(argumentos=argumentos_n):
                        r_n = self.suporte(nativo, False, argumentos_n)
                        r_w = self.suporte(windows, True, argumentos_w)
                        self.assertEqual(r_n[0], codigo, r_n)
                        # Each path given back in the form the native one was given.
                        caminhos = [(windows.em_forma(w), n) for w, n in zip(argumentos_w, argumentos_n)
                                    if w.startswith(windows.linux)]
                        normalizado = (r_w[0],) + tuple(normalizar(x.decode("utf-8"), caminhos).encode("utf-8")
                                                        for x in r_w[1:])
                        self.assertEqual(normalizado, r_n)

    def test_joao(self):
        self.comparar("João")

    def test_lukasz(self):
        self.comparar("Łukasz")


if __name__ == "__main__":
    unittest.main()
