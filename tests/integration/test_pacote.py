"""The support bundle: 72-hour extracts of the client's two logs and the zip of the
logs folder, made after a silent run when a diag log is present."""
import os
import shutil
import subprocess
import threading
import time
import unittest
import zipfile

from apoio import TesteComPasta, texto_com_lf
import embaralhador
import log_cliente
import pdv

HORAS_72 = 72 * 3600


class TestePacote(TesteComPasta):
    def preparar(self, id_tls=pdv.ID_PADRAO, diag=True, crypto=True, saida=None, dump=None, **opcoes):
        """A PDV whose client has a configuration and both logs; saida and dump are
        lists of (seconds ago, text) for the output log and dump.log."""
        ambiente = pdv.criar_pdv(self.pasta, id_tls=id_tls, **opcoes)
        self.instalacao = pdv.pasta_instalacao(ambiente["PROGRAMFILES(X86)"])
        if crypto:
            texto = embaralhador.configuracao(["srv1.example:443"], saida="output.log")
            embaralhador.escrever_crypto(self.instalacao, texto, id_tls if id_tls.isdigit() else 1)
        cabecalho = "cabecalho nunca examinado pelo corte"
        log_cliente.escrever_log(os.path.join(self.instalacao, "output.log"),
                                 saida if saida is not None else [(HORAS_72 + 600, "s_connect: antiga"),
                                                                  (3000, "s_connect: connected"),
                                                                  (60, "sent to socket 0 byte(s)")],
                                 cabecalho=cabecalho)
        log_cliente.escrever_log(os.path.join(self.instalacao, "dump.log"),
                                 dump if dump is not None else [(HORAS_72 + 600, "dump antigo"),
                                                                (7200, "dump recente\r"),
                                                                (10, "dump mais novo")],
                                 forma="dump", cabecalho=cabecalho, fim="\r\n")
        # Each run starts from an empty logs folder.
        shutil.rmtree(os.path.join(self.pasta, "logs"), ignore_errors=True)
        os.makedirs(os.path.join(self.pasta, "logs"))
        if diag:
            with open(os.path.join(self.pasta, "logs", "vexdiagnose.diag"), "w") as arquivo:
                arquivo.write("Dec 01 10:00:00 # TEST[chk_tls   ] NUMBER[1] ACTION[stt ...] de uma execucao anterior\n")
        return ambiente

    def zip_de(self, nome="vxe-%s.zip" % pdv.ID_PADRAO):
        return os.path.join(self.pasta, nome)

    def assert_zip_integro(self, caminho):
        r = subprocess.run(["unzip", "-t", caminho], capture_output=True, text=True, timeout=60)
        self.assertEqual(r.returncode, 0, r.stdout + r.stderr)

    def conteudo_logs(self):
        pasta = os.path.join(self.pasta, "logs")
        saida = {}
        for nome in os.listdir(pasta):
            with open(os.path.join(pasta, nome), "rb") as arquivo:
                saida[nome] = texto_com_lf(arquivo.read())
        return saida

    def test_sem_diag_nada_e_produzido(self):
        r = self.executar("-s", ambiente=self.preparar(diag=False))
        self.assertEqual(r.linhas_main()[-2:], ["--------------------FIM--------------------"] * 2)
        self.assertNotIn("gerarFiles()", r.mensagens_dados("gerarFiles"))
        self.assertEqual([n for n in os.listdir(self.pasta) if n.endswith(".zip")], [])
        self.assertEqual(sorted(os.listdir(os.path.join(self.pasta, "logs"))),
                         ["vexdiagnose.data", "vexdiagnose.log", "vexdiagnose.trava"])

    def test_pacote_com_os_tres_logs_e_os_dois_extratos(self):
        r = self.executar("-s", ambiente=self.preparar())
        self.assertIn("gerarFiles()", r.mensagens_dados("gerarFiles"))
        self.assertEqual(r.mensagens_dados("adicionarAoZip")[-1], "fim do zip")
        caminho = self.zip_de()
        self.assert_zip_integro(caminho)
        with zipfile.ZipFile(caminho) as z:
            nomes = sorted(z.namelist())
            self.assertEqual(nomes, ["dumpDiag.log", "outPutFileDiag.log", "vexdiagnose.data",
                                     "vexdiagnose.diag", "vexdiagnose.log"])
            # Each entry is the file as it stood when packed; the main and data logs
            # go on growing after the zip is written, so they are compared as prefixes.
            arquivos = self.conteudo_logs()
            for nome in nomes:
                dados = texto_com_lf(z.read(nome))
                if nome in ("vexdiagnose.data", "vexdiagnose.log"):
                    self.assertTrue(arquivos[nome].startswith(dados))
                else:
                    self.assertEqual(dados, arquivos[nome], nome)
                self.assertEqual(z.getinfo(nome).compress_type, zipfile.ZIP_DEFLATED)
        main = r.linhas_main()
        self.assertTrue(any(l.startswith("Tempo de corte out: ") for l in main))
        self.assertTrue(any(l.startswith("Tempo de corte dump: ") for l in main))
        # The packed main log ends with the bundle's own end line.
        with zipfile.ZipFile(caminho) as z:
            self.assertTrue(texto_com_lf(z.read("vexdiagnose.log")).endswith(
                b" # --------------------FIM--------------------\n"))

    def test_extratos_mais_novos_primeiro_uma_linha_cada(self):
        self.executar("-s", ambiente=self.preparar())
        logs = self.conteudo_logs()
        saida = logs["outPutFileDiag.log"].split(b"\n")
        self.assertEqual(saida[-1], b"")
        self.assertEqual(len(saida) - 1, 2)  # the line older than 72 hours is left out
        self.assertTrue(saida[0].endswith(b" sent to socket 0 byte(s)"))
        self.assertTrue(saida[1].endswith(b" s_connect: connected"))
        dump = logs["dumpDiag.log"].split(b"\n")[:-1]
        self.assertEqual(len(dump), 2)
        self.assertTrue(dump[0].endswith(b" dump mais novo"))
        self.assertTrue(dump[1].endswith(b" dump recente"))  # its own CR R removed too
        for linha in saida + dump:
            self.assertNotIn(b"\r", linha)

    def test_janela_de_72_horas(self):
        saida = [(HORAS_72 + 5, "fora"), (HORAS_72 - 60, "dentro por pouco"), (5, "agora")]
        self.executar("-s", ambiente=self.preparar(saida=saida))
        linhas = self.conteudo_logs()["outPutFileDiag.log"].split(b"\n")[:-1]
        self.assertEqual([l.split(b" ", 2)[2] for l in linhas], [b"agora", b"dentro por pouco"])

    def test_nomes_do_zip(self):
        casos = [
            ({"ausentes": ["id"]}, "vxe.zip", False),
            ({"id_tls": "12/../../x"}, "vxe.zip", True),
            ({"id_tls": "98 76"}, "vxe.zip", True),
            ({"id_tls": "777"}, "vxe-777.zip", False),
        ]
        for opcoes, nome, aviso in casos:
            with self.subTest(opcoes=opcoes):
                for z in [n for n in os.listdir(self.pasta) if n.endswith(".zip")]:
                    os.remove(os.path.join(self.pasta, z))
                opcoes = dict(opcoes)
                id_tls = opcoes.pop("id_tls", pdv.ID_PADRAO)
                r = self.executar("-s", ambiente=self.preparar(id_tls=id_tls, **opcoes))
                self.assertEqual([n for n in os.listdir(self.pasta) if n.endswith(".zip")], [nome])
                self.assert_zip_integro(os.path.join(self.pasta, nome))
                avisos = [e for e in r.dados() if e["funcao"] == "gerarFiles" and e["nivel"] == "WARNING"]
                self.assertEqual(bool(avisos), aviso)
        self.assertFalse(os.path.exists(os.path.join(os.path.dirname(self.pasta), "x.zip")))

    def test_saida_toda_antiga_apaga_o_extrato_anterior(self):
        extrato = os.path.join(self.pasta, "logs", "outPutFileDiag.log")
        ambiente = self.preparar(saida=[(HORAS_72 + 3600, "velha"), (HORAS_72 + 60, "velha tambem")])
        with open(extrato, "w") as arquivo:
            arquivo.write("de uma execucao anterior\n")
        self.executar("-s", ambiente=ambiente)
        self.assertFalse(os.path.exists(extrato))
        with zipfile.ZipFile(self.zip_de()) as z:
            self.assertNotIn("outPutFileDiag.log", z.namelist())
            self.assertIn("dumpDiag.log", z.namelist())

    def test_configuracao_indecifravel_ainda_extrai_o_dump(self):
        ambiente = self.preparar(crypto=False)
        embaralhador.escrever_crypto(self.instalacao, embaralhador.configuracao(["s:1"]), 999)  # another id
        r = self.executar("-s", ambiente=ambiente)
        self.assertIn("getConnectConfig return null", r.mensagens_dados("cortarOut"))
        with zipfile.ZipFile(self.zip_de()) as z:
            self.assertIn("dumpDiag.log", z.namelist())
            self.assertNotIn("outPutFileDiag.log", z.namelist())

    def test_extrato_antigo_nao_vai_no_pacote_quando_o_log_nao_se_le(self):
        """Extracts of an earlier run are removed first: a log this run cannot read
        leaves no extract, never the old one passed off as current."""
        casos = [
            ("saida ausente", lambda: os.remove(os.path.join(self.instalacao, "output.log")), ["outPutFileDiag.log"]),
            ("dump ausente", lambda: os.remove(os.path.join(self.instalacao, "dump.log")), ["dumpDiag.log"]),
            ("configuracao indecifravel",
             lambda: embaralhador.escrever_crypto(self.instalacao, embaralhador.configuracao(["s:1"]), 999),
             ["outPutFileDiag.log"]),
            ("cliente sem pasta", lambda: shutil.rmtree(self.instalacao), ["outPutFileDiag.log", "dumpDiag.log"]),
        ]
        for nome, estragar, sem_extrato in casos:
            with self.subTest(nome):
                ambiente = self.preparar()
                for extrato in ("outPutFileDiag.log", "dumpDiag.log"):
                    with open(os.path.join(self.pasta, "logs", extrato), "w") as arquivo:
                        arquivo.write("2024.01.01 00:00:00 de uma execucao anterior\n")
                estragar()
                self.executar("-s", ambiente=ambiente)
                with zipfile.ZipFile(self.zip_de()) as z:
                    for extrato in ("outPutFileDiag.log", "dumpDiag.log"):
                        if extrato in sem_extrato:
                            self.assertNotIn(extrato, z.namelist())
                            self.assertFalse(os.path.exists(os.path.join(self.pasta, "logs", extrato)))
                        else:
                            self.assertNotIn(b"de uma execucao anterior", z.read(extrato))

    def test_subpasta_e_arquivo_vazio_em_logs(self):
        ambiente = self.preparar()
        os.makedirs(os.path.join(self.pasta, "logs", "subpasta"))
        open(os.path.join(self.pasta, "logs", "vazio.txt"), "wb").close()
        r = self.executar("-s", ambiente=ambiente)
        self.assertEqual(r.mensagens_dados("adicionarAoZip").count("Error opening file"), 1)
        with zipfile.ZipFile(self.zip_de()) as z:
            self.assertNotIn("subpasta", " ".join(z.namelist()))
            self.assertEqual(z.read("vazio.txt"), b"")
        self.assert_zip_integro(self.zip_de())

    def test_execucao_repetida_substitui_o_zip(self):
        ambiente = self.preparar()
        self.executar("-s", ambiente=ambiente)
        with zipfile.ZipFile(self.zip_de()) as z:
            self.assertIn("dumpDiag.log", z.namelist())
            primeiro = z.read("vexdiagnose.log")
        # Between the runs dump.log keeps only lines older than 72 hours: the second run
        # deletes its extract, and the new zip must not carry the old one's entry.
        log_cliente.escrever_log(os.path.join(self.instalacao, "dump.log"), [(HORAS_72 + 600, "dump antigo")],
                                 forma="dump", cabecalho="cabecalho", fim="\r\n")
        self.executar("-s", ambiente=ambiente)
        self.assertFalse(os.path.exists(os.path.join(self.pasta, "logs", "dumpDiag.log")))
        with zipfile.ZipFile(self.zip_de()) as z:
            self.assertEqual(len(z.namelist()), len(set(z.namelist())))
            self.assertEqual(sorted(z.namelist()), ["outPutFileDiag.log", "vexdiagnose.data", "vexdiagnose.diag",
                                                    "vexdiagnose.log"])
            segundo = z.read("vexdiagnose.log")
        self.assertTrue(segundo.startswith(primeiro))
        self.assertGreater(len(segundo), len(primeiro))
        self.assert_zip_integro(self.zip_de())

    def test_zip_nunca_aparece_pela_metade(self):
        # A large incompressible file makes the write long enough to watch: whenever
        # the final name exists, it must already be a whole archive.
        ambiente = self.preparar()
        with open(os.path.join(self.pasta, "logs", "grande.bin"), "wb") as arquivo:
            arquivo.write(os.urandom(64 * 1024 * 1024))
        caminho = self.zip_de()
        vistos = []
        parar = threading.Event()

        def observar():
            while not parar.is_set():
                try:
                    vistos.append(os.stat(caminho).st_size)
                except FileNotFoundError:
                    pass
                time.sleep(0.001)

        observador = threading.Thread(target=observar)
        observador.start()
        try:
            self.executar("-s", ambiente=ambiente)
        finally:
            parar.set()
            observador.join(10)
        final = os.stat(caminho).st_size
        self.assertTrue(vistos)
        self.assertEqual(set(vistos), {final})
        self.assert_zip_integro(caminho)


if __name__ == "__main__":
    unittest.main()
