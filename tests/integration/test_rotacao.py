"""The program's three logs are bounded at 10 MB: a real silent run on a PDV whose data
log is just under the bound (and whose main log an older program let grow past it)
turns them into their .1 files, the bundle packs both, and the support program reads
the old file first and the log after it, as one log."""
import json
import os
import re
import zipfile

from apoio import SOB_WINE, TesteComPasta
from test_suporte import FORMATO_DIAG, ZIP_PADRAO, escapar, preparar_cliente, suporte

import coletor  # noqa: E402
import ler_log_dados  # noqa: E402
import pdv  # noqa: E402

LIMITE = 10 * 1024 * 1024
# Left free in the data log: a silent run writes about 137 KB there, so the run's first
# entries and datagrams go to the old file and its last ones to the new log.
FOLGA = 40 * 1024
FIM_DE_LINHA = b"\r\n" if SOB_WINE else b"\n"


def embaralhar_entrada(texto):
    """A plain data-log entry (its final line feed included) scrambled as the program
    writes it: byte c at position i as (7 c - i) 13, c signed."""
    campos = []
    for i, b in enumerate(texto):
        c = b - 256 if b > 127 else b
        campos.append(str((ler_log_dados.DIVISOR_EMBARALHAMENTO * c - i) * ler_log_dados.CHAVE_LOG_DADOS))
    return "/".join(campos).encode("ascii")


def log_de_dados_antigo(tamanho):
    """Entries of earlier runs, whole, up to tamanho bytes on disk."""
    partes, total, n = [], 0, 0
    while True:
        entrada = embaralhar_entrada(b"Nov 30 08:00:00 [INFO] execucaoAntiga() - Linha %d # ENTRADA ANTIGA %s\n"
                                     % (n, b"x" * 200)) + FIM_DE_LINHA
        if total + len(entrada) > tamanho:
            return b"".join(partes), n
        partes.append(entrada)
        total += len(entrada)
        n += 1


def entradas(dados):
    return [ler_log_dados.desembaralhar(l.rstrip(b"\r")) for l in dados.split(b"\n") if l.strip()]


class TesteLogsLimitados(TesteComPasta):
    def test_execucao_gira_os_logs_e_o_pacote_e_o_suporte_leem_os_dois(self):
        ambiente = pdv.criar_pdv(self.pasta)
        preparar_cliente(self.pasta, ambiente)
        logs = os.path.join(self.pasta, "logs")
        os.makedirs(logs)
        antigo, quantas_antigas = log_de_dados_antigo(LIMITE - FOLGA)
        with open(os.path.join(logs, "vexdiagnose.data"), "wb") as arquivo:
            arquivo.write(antigo)
        # A main log an older program let pass the bound is turned at the start.
        principal_antigo = (b"Nov 30 08:00:00 # linha de um programa antigo" + FIM_DE_LINHA) * (LIMITE // 40)
        self.assertGreater(len(principal_antigo), LIMITE)
        with open(os.path.join(logs, "vexdiagnose.log"), "wb") as arquivo:
            arquivo.write(principal_antigo)
        # An old .1 of the main log: dropped, the older one of three.
        with open(os.path.join(logs, "vexdiagnose.log.1"), "wb") as arquivo:
            arquivo.write(b"Nov 01 08:00:00 # o mais antigo" + FIM_DE_LINHA)
        # An interactive run's failure left the diag log, so the silent run packs a bundle.
        diag = FORMATO_DIAG % ("Nov 30 09:00:00", "chk_tls", 1, "files", 0, "File not found: vexctrser.exe . ")
        with open(os.path.join(logs, "vexdiagnose.diag"), "w") as arquivo:
            arquivo.write(diag)
        with coletor.ColetorUdp() as c:
            ambiente.update(self.configurar(hostColetorSyslog=c.endereco))
            r = self.executar("-s", ambiente=ambiente)
        self.assertEqual(r.codigo, 0, r.erros)

        def ler(nome):
            with open(os.path.join(logs, nome), "rb") as arquivo:
                return arquivo.read()

        self.assertEqual(sorted(os.listdir(logs)), sorted([
            "vexdiagnose.log", "vexdiagnose.log.1", "vexdiagnose.diag", "vexdiagnose.data", "vexdiagnose.data.1",
            "outPutFileDiag.log", "dumpDiag.log", "vexdiagnose.trava"]))
        # The main log: the older program's whole file became the .1, the run's lines
        # are all in the new one.
        self.assertEqual(ler("vexdiagnose.log.1"), principal_antigo)
        self.assertIn(b"------------------INICIO------------------", ler("vexdiagnose.log"))
        # The data log turned in the middle of the run, between two entries: the old
        # file is the earlier runs' entries and the run's first ones, every entry whole
        # in one file, neither file past the bound.
        velho, novo = ler("vexdiagnose.data.1"), ler("vexdiagnose.data")
        self.assertTrue(velho.startswith(antigo))
        self.assertLessEqual(len(velho), LIMITE)
        self.assertLessEqual(len(novo), LIMITE)
        self.assertTrue(velho.endswith(FIM_DE_LINHA) and novo.endswith(FIM_DE_LINHA))
        da_execucao_velho = [ler_log_dados.analisar(e) for e in entradas(velho[len(antigo):])]
        da_execucao_novo = [ler_log_dados.analisar(e) for e in entradas(novo)]
        self.assertTrue(all(da_execucao_velho) and all(da_execucao_novo), "an entry split between the two files")
        self.assertTrue(da_execucao_velho and da_execucao_novo, "the run did not span the turn")
        self.assertEqual(da_execucao_velho[0]["funcao"], "argumentCheck")
        datagramas = [e for e in da_execucao_velho + da_execucao_novo if e["nivel"] == "SYSLOG"]
        self.assertTrue(any(e["nivel"] == "SYSLOG" for e in da_execucao_velho))
        self.assertTrue(any(e["nivel"] == "SYSLOG" for e in da_execucao_novo))

        # The bundle holds both files of each log, as they stood when packed.
        with zipfile.ZipFile(os.path.join(self.pasta, ZIP_PADRAO)) as z:
            self.assertIsNone(z.testzip())
            nomes = set(z.namelist())
            for nome in ("vexdiagnose.data", "vexdiagnose.data.1", "vexdiagnose.log", "vexdiagnose.log.1"):
                self.assertIn(nome, nomes)
            self.assertEqual(z.read("vexdiagnose.data.1"), velho)
            self.assertTrue(novo.startswith(z.read("vexdiagnose.data")))
            no_zip = len(entradas(z.read("vexdiagnose.data.1"))) + len(entradas(z.read("vexdiagnose.data")))

        # dados: the old file's entries, then the log's.
        caminho = os.path.join(logs, "vexdiagnose.data")
        s = suporte(self, "dados", caminho)
        self.assertEqual((s.codigo, s.erros), (0, ""))
        esperado = [escapar(e) for e in entradas(velho) + entradas(novo)]
        self.assertEqual(s.saida.split("\n")[:-1], esperado)
        self.assertEqual(len(esperado), quantas_antigas + len(da_execucao_velho) + len(da_execucao_novo))
        # Named by itself, the old file is read alone.
        s = suporte(self, "dados", caminho + ".1")
        self.assertEqual((s.codigo, s.saida.split("\n")[:-1]), (0, [escapar(e) for e in entradas(velho)]))

        # pacote: the data log read across both entries. The last run starts in the old
        # file; its checks are every datagram of the run, in both files.
        s = suporte(self, "pacote", "--json", os.path.join(self.pasta, ZIP_PADRAO))
        self.assertEqual(s.codigo, 0, s.erros)
        relatorio = json.loads(s.saida)
        self.assertEqual(relatorio["problemas"], [])
        self.assertEqual(relatorio["logDados"]["entradas"], no_zip)
        self.assertEqual(relatorio["logDados"]["ultimaExecucao"]["inicio"], da_execucao_velho[0]["hora"])
        self.assertEqual(relatorio["origemChecks"], "datagramas do log de dados")
        # (The arrival check's probe and the end record are no checks.)
        checks = [re.search(r'DIAGNOSE\[\d+\]: "([^"]*)","[^"]*","([^"]*)"', e["mensagem"]).groups()
                  for e in datagramas]
        checks = [c for c in checks if c[1] != "silent_test" and c[0] != "tst_end"]
        self.assertEqual([(c["teste"], c["acao"]) for c in relatorio["checks"]], checks)
        # The main log of the report is the run's, read after the old program's lines.
        self.assertEqual(relatorio["execucao"]["inicio"], _inicio_da_execucao(ler("vexdiagnose.log")))
        texto = suporte(self, "pacote", os.path.join(self.pasta, ZIP_PADRAO)).saida
        self.assertIn("vexdiagnose.data.1", texto)


def _inicio_da_execucao(principal):
    for linha in principal.decode("utf-8").splitlines():
        if linha.endswith("# ------------------INICIO------------------"):
            return linha[:15]
    return None


class TesteDiagNoLimite(TesteComPasta):
    def test_diag_no_limite_gira_no_inicio_e_ainda_faz_o_pacote(self):
        """A diag log at the bound is turned when the run starts, though a silent run
        writes none: its old file still makes the bundle, which packs it alone, and
        pacote reads the failed checks from it without calling the diag log missing."""
        ambiente = pdv.criar_pdv(self.pasta)
        preparar_cliente(self.pasta, ambiente)
        logs = os.path.join(self.pasta, "logs")
        os.makedirs(logs)
        linha = (FORMATO_DIAG % ("Nov 30 09:00:00", "chk_tls", 1, "files", 0, "x" * 3000 + " . ")).encode()
        linha = linha.replace(b"\n", FIM_DE_LINHA)
        quantas = LIMITE // len(linha) + 1
        diag = linha * quantas
        with open(os.path.join(logs, "vexdiagnose.diag"), "wb") as arquivo:
            arquivo.write(diag)
        r = self.executar("-s", ambiente=ambiente)
        self.assertEqual(r.codigo, 0, r.erros)
        self.assertFalse(os.path.exists(os.path.join(logs, "vexdiagnose.diag")))
        with open(os.path.join(logs, "vexdiagnose.diag.1"), "rb") as arquivo:
            self.assertEqual(arquivo.read(), diag)
        with zipfile.ZipFile(os.path.join(self.pasta, ZIP_PADRAO)) as z:
            self.assertNotIn("vexdiagnose.diag", z.namelist())
            self.assertEqual(z.read("vexdiagnose.diag.1"), diag)
        s = suporte(self, "pacote", "--json", os.path.join(self.pasta, ZIP_PADRAO))
        self.assertEqual(s.codigo, 0, s.erros)
        relatorio = json.loads(s.saida)
        self.assertEqual(relatorio["problemas"], [])
        self.assertEqual(len(relatorio["logDiag"]["checksFalhos"]), quantas)
