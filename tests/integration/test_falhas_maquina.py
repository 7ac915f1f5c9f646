"""Faults of the machine, provoked for real: a current folder on a small full
filesystem, a logs folder that takes no writes, links planted in the logs folder, and
the smaller ones (an empty file in logs, a bundle with two entries of one name, a page
request out of time). Each run must tell what it lost instead of ending as if nothing
happened."""
import json
import os
import shutil
import subprocess
import sys
import tempfile
import unittest
import zipfile

from apoio import AQUI, SOB_WINE, TesteComPasta, caminho_visto
from test_servicos_web import TesteComServicos
from test_suporte import suporte
import embaralhador
import log_cliente
import pdv

HORAS_72 = 72 * 3600
ZIP = "vxe-%s.zip" % pdv.ID_PADRAO
SANITIZADORES = ("AddressSanitizer", "LeakSanitizer", "runtime error")


def texto(dados):
    return dados.decode("utf-8", "replace")


class TesteDaMaquina(TesteComPasta):
    """A PDV whose client has both logs, kept outside the program's current folder (so
    that a small filesystem mounted there holds only what the program writes), and a
    diag line of an earlier run, so that a silent run packs its bundle."""

    def setUp(self):
        super().setUp()
        self.fora = tempfile.mkdtemp(prefix="vexdiag-pdv-")
        self.addCleanup(shutil.rmtree, self.fora, True)

    def como_root(self):
        """Mounts need root: without it the test runs again in a user and mount
        namespace of its own (unshare -rm), where it is root. True when it ran there."""
        if os.geteuid() == 0:
            return False
        if os.environ.get("VEXDIAGNOSE_DENTRO_DO_UNSHARE"):
            self.skipTest("no root even inside unshare -rm")
        env = dict(os.environ, VEXDIAGNOSE_DENTRO_DO_UNSHARE="1")
        r = subprocess.run(["unshare", "-rm", sys.executable, "-m", "unittest", "-v", self.id()], cwd=AQUI,
                           env=env, capture_output=True, timeout=600)
        self.assertEqual(r.returncode, 0, texto(r.stderr[-4000:]))
        return True

    def montar_tmpfs(self, pasta, tamanho="2m"):
        subprocess.run(["mount", "-t", "tmpfs", "-o", "size=" + tamanho, "tmpfs", pasta], check=True)
        self.addCleanup(subprocess.run, ["umount", "-l", pasta])

    def encher(self, deixar):
        """Fills the current folder's filesystem up to 'deixar' free bytes."""
        st = os.statvfs(self.pasta)
        livres = st.f_bavail * st.f_frsize
        with open(os.path.join(self.pasta, "enchimento"), "wb") as arquivo:
            arquivo.write(b"\0" * max(0, livres - deixar))

    def preparar(self, linhas_saida=None, zip_anterior=True):
        ambiente = pdv.criar_pdv(self.fora)
        self.instalacao = pdv.pasta_instalacao(ambiente["PROGRAMFILES(X86)"])
        embaralhador.escrever_crypto(self.instalacao, embaralhador.configuracao(["srv1.example:443"],
                                                                                 saida="output.log"),
                                     int(pdv.ID_PADRAO))
        log_cliente.escrever_log(os.path.join(self.instalacao, "output.log"),
                                 linhas_saida or [(HORAS_72 + 600, "s_connect: antiga"), (60, "s_connect: recente")],
                                 cabecalho="cabecalho")
        log_cliente.escrever_log(os.path.join(self.instalacao, "dump.log"), [(10, "dump recente")], forma="dump",
                                 cabecalho="cabecalho", fim="\r\n")
        os.makedirs(os.path.join(self.pasta, "logs"), exist_ok=True)
        with open(os.path.join(self.pasta, "logs", "vexdiagnose.diag"), "w") as arquivo:
            arquivo.write("Dec 01 10:00:00 # TEST[chk_tls   ] NUMBER[1] ACTION[stt ...] de uma execucao anterior\n")
        if zip_anterior:
            with zipfile.ZipFile(os.path.join(self.pasta, ZIP), "w") as z:
                z.writestr("vexdiagnose.log", "Dec 01 10:00:00 # de uma execucao anterior\n")
        return ambiente

    def assertSemSanitizador(self, r):
        for marca in SANITIZADORES:
            self.assertNotIn(marca, texto(r.erros))

    def assertLogsInteiros(self, r):
        """Every line of the three logs is whole: a line that could not be written is
        missing, never cut."""
        r.dados()  # asserts that every data-log entry has the line form
        for nome in ("vexdiagnose.log", "vexdiagnose.diag"):
            conteudo = r.ler(nome) or b""
            self.assertTrue(conteudo == b"" or conteudo.endswith(b"\n"), "%s ends cut: %r" % (nome, conteudo[-80:]))
            for linha in conteudo.split(b"\n")[:-1]:
                self.assertRegex(texto(linha), r"^[A-Z][a-z]{2} \d\d \d\d:\d\d:\d\d # ", nome)

    def assertZipInteiroOuAusente(self):
        caminho = os.path.join(self.pasta, ZIP)
        if not os.path.exists(caminho):
            return None
        r = subprocess.run(["unzip", "-t", caminho], capture_output=True, text=True, timeout=60)
        self.assertEqual(r.returncode, 0, r.stdout + r.stderr)
        with zipfile.ZipFile(caminho) as z:
            return {n: z.read(n) for n in z.namelist()}


class TesteDiscoCheio(TesteDaMaquina):
    """The current folder on a 2 MB filesystem that fills during the run."""

    def setUp(self):
        super().setUp()
        if self.como_root():
            self.skipTest("ran in a namespace of its own")
        self.montar_tmpfs(self.pasta)

    def test_extrato_que_nao_cabe_e_removido_e_a_execucao_diz_por_que(self):
        # The 72 hours of the output log are 3 MB: its extract cannot fit.
        recentes = [(60 + i % 3000, "s_connect: connected srv1.example:443 " + "x" * 90) for i in range(30000)]
        ambiente = self.preparar(linhas_saida=recentes, zip_anterior=False)
        r = self.executar("-s", ambiente=ambiente)
        self.assertEqual(r.codigo, 0)
        self.assertSemSanitizador(r)
        # Told on standard error: the file, the folder and the system's reason.
        erros = texto(r.erros)
        pasta_logs = os.path.join(self.pasta, "logs")
        dito = "não foi possível gravar outPutFileDiag.log na pasta %s: " % caminho_visto(pasta_logs)
        self.assertIn(dito + "No space left on device", erros)
        # No extract cut short, neither in the folder nor in the bundle.
        self.assertFalse(os.path.exists(os.path.join(pasta_logs, "outPutFileDiag.log")))
        entradas = self.assertZipInteiroOuAusente()
        self.assertIsNotNone(entradas, "the extract was removed: the bundle then fits")
        self.assertNotIn("outPutFileDiag.log", entradas)
        self.assertIn("dumpDiag.log", entradas)
        self.assertTrue(any("outPutFileDiag.log não pôde ser gravado inteiro" in m
                            for m in r.mensagens_dados("cortarOut")))
        self.assertLogsInteiros(r)

    def test_disco_cheio_desde_o_inicio(self):
        """Room for a few lines only: the logs keep whole lines, the bundle cannot be
        written and the older bundle under its name goes, each failure told."""
        ambiente = self.preparar()
        self.encher(deixar=24 * 1024)
        r = self.executar("-s", ambiente=ambiente, criar_logs=False)
        self.assertEqual(r.codigo, 0)
        self.assertSemSanitizador(r)
        self.assertLogsInteiros(r)
        erros = texto(r.erros)
        self.assertIn("não foi possível gravar vexdiagnose.data na pasta ", erros)
        self.assertIn(": No space left on device", erros)
        # Each file told once, however many of its lines were lost.
        self.assertEqual(erros.count("não foi possível gravar vexdiagnose.data"), 1, erros[-3000:])
        entradas = self.assertZipInteiroOuAusente()
        if entradas is not None:
            # Whatever went into a bundle is this run's, never the older one's.
            self.assertNotIn(b"de uma execucao anterior", entradas.get("vexdiagnose.log", b""))
        else:
            self.assertIn("não foi possível gravar %s na pasta %s" % (ZIP, caminho_visto(self.pasta)), erros)


class TestePastaDeLogsSemGravacao(TesteDaMaquina):
    """A logs folder that takes no writes: read-only, of another owner, or a plain file
    of that name. Said at the start, and no bundle of earlier logs alone."""

    def preparar_caso(self, caso):
        logs = os.path.join(self.pasta, "logs")
        if caso == "arquivo comum":
            shutil.rmtree(logs)
            with open(logs, "w") as arquivo:
                arquivo.write("não é uma pasta\n")
            return "é um arquivo, não uma pasta"
        if caso == "somente leitura":
            subprocess.run(["mount", "--bind", logs, logs], check=True)
            self.desfazer.append(["umount", "-l", logs])
            subprocess.run(["mount", "-o", "remount,bind,ro", logs], check=True)
            return "Read-only file system"
        # Another owner: a folder of a user this run is not, who alone may write there.
        # Root may write anywhere; in a user namespace of its own (unshare -r) it may
        # not write to a folder of a user the namespace does not map.
        os.chown(logs, 54321, 54321)
        os.chmod(logs, 0o755)
        self.envolver = lambda comando: ["unshare", "-r"] + comando
        return "Permission denied"

    def test_cada_forma_de_pasta_sem_gravacao(self):
        # Mounts and owners of the Linux side are not what a Windows machine shows; a
        # plain file in the way is.
        casos = ("arquivo comum",) if SOB_WINE else ("arquivo comum", "somente leitura", "outro dono")
        if not SOB_WINE and self.como_root():
            return
        for caso in casos:
            with self.subTest(caso):
                for nome in ("logs", ZIP):
                    caminho = os.path.join(self.pasta, nome)
                    if os.path.isdir(caminho):
                        shutil.rmtree(caminho)
                    elif os.path.exists(caminho):
                        os.remove(caminho)
                self.envolver = lambda comando: comando
                self.desfazer = []
                ambiente = self.preparar()
                motivo = self.preparar_caso(caso)
                try:
                    r = self.executar("-s", ambiente=ambiente, criar_logs=False)
                finally:
                    for comando in self.desfazer:
                        subprocess.run(comando)
                self.assertEqual(r.codigo, 0)
                erros = texto(r.erros)
                self.assertIn("vexdiagnose: a pasta de logs %s não aceita os logs: %s"
                              % (caminho_visto(os.path.join(self.pasta, "logs")), motivo), erros)
                # Said at the start: before anything else reaches standard error.
                self.assertTrue(erros.startswith("vexdiagnose: a pasta de logs "), erros[:300])
                if caso == "arquivo comum":
                    # No diag log can be there: no bundle is due, the older one stays as it was.
                    with zipfile.ZipFile(os.path.join(self.pasta, ZIP)) as z:
                        self.assertEqual(z.namelist(), ["vexdiagnose.log"])
                    continue
                # No bundle of what earlier runs left, and not the older one either.
                self.assertFalse(os.path.exists(os.path.join(self.pasta, ZIP)))
                self.assertIn("pacote de suporte %s não gerado: nenhum log desta execução" % ZIP, erros)

    def test_suporte_sai_com_3_quando_faltam_os_logs_do_programa(self):
        casos = [
            ("so o diag", {"vexdiagnose.diag": "Dec 01 10:00:00 # TEST[chk_tls   ] NUMBER[1] ACTION[stt]\n"},
             ["vexdiagnose.log", "vexdiagnose.data"]),
            ("sem o log de dados", {"vexdiagnose.diag": "", "vexdiagnose.log": "Dec 01 10:00:00 # versao 1\n"},
             ["vexdiagnose.data"]),
        ]
        for nome, entradas, faltam in casos:
            with self.subTest(nome):
                caminho = os.path.join(self.pasta, ZIP)
                with zipfile.ZipFile(caminho, "w") as z:
                    for entrada, conteudo in entradas.items():
                        z.writestr(entrada, conteudo)
                r = suporte(self, "pacote", "--json", caminho)
                self.assertEqual(r.codigo, 3, r.erros)
                problemas = json.loads(r.saida)["problemas"]
                for entrada in faltam:
                    self.assertIn("falta a entrada %s, que o programa sempre põe no pacote" % entrada, problemas)


class TesteLigacoesEmLogs(TesteDaMaquina):
    """Links planted in the logs folder: never followed, never packed."""

    def setUp(self):
        super().setUp()
        if SOB_WINE:
            # Wine shows a Linux symbolic link as the file it points at, not as a
            # reparse point: the refusal cannot be seen there.
            self.skipTest("Wine does not show symbolic links as reparse points")

    def test_ligacoes_nao_sao_seguidas_nem_empacotadas(self):
        ambiente = self.preparar(zip_anterior=False)
        logs = os.path.join(self.pasta, "logs")
        alvo = os.path.join(self.fora, "alheio.txt")
        with open(alvo, "wb") as arquivo:
            arquivo.write(b"conteudo alheio\n")
        os.symlink(alvo, os.path.join(logs, "vexdiagnose.log"))
        # A link to where nothing is yet, under an extract's name: following it would
        # make a file outside.
        solto = os.path.join(self.fora, "criado-fora.log")
        os.symlink(solto, os.path.join(logs, "dumpDiag.log"))
        os.symlink(alvo, os.path.join(logs, "outro.txt"))
        os.symlink("/dev/zero", os.path.join(logs, "dispositivo"))
        os.mkfifo(os.path.join(logs, "fila"))
        r = self.executar("-s", ambiente=ambiente, criar_logs=False, tempo_limite=60)
        self.assertEqual(r.codigo, 0)
        with open(alvo, "rb") as arquivo:
            self.assertEqual(arquivo.read(), b"conteudo alheio\n", "the main log went through the link")
        self.assertFalse(os.path.exists(solto), "the extract went through the link")
        self.assertIn("não foi possível gravar vexdiagnose.log na pasta %s: é uma ligação" % logs, texto(r.erros))
        entradas = self.assertZipInteiroOuAusente()
        self.assertIsNotNone(entradas)
        self.assertEqual(sorted(entradas), ["dumpDiag.log", "outPutFileDiag.log", "vexdiagnose.data",
                                            "vexdiagnose.diag"])
        self.assertNotIn(b"conteudo alheio", b"".join(entradas.values()))
        fora = [m for m in r.mensagens_dados("adicionarAoZip") if "fica fora do zip" in m]
        self.assertEqual(sorted(fora), [
            "dispositivo fica fora do zip: não é um arquivo comum, é uma ligação",
            "fila fica fora do zip: não é um arquivo comum, é um dispositivo ou outro arquivo especial",
            "outro.txt fica fora do zip: não é um arquivo comum, é uma ligação",
            "vexdiagnose.log fica fora do zip: não é um arquivo comum, é uma ligação",
        ])


class TesteArquivoVazioEmLogs(TesteDaMaquina):
    def test_arquivo_vazio_vira_entrada_vazia_sem_vazamento(self):
        # Run under the sanitizers too: an empty file must not leave a byte behind.
        ambiente = self.preparar(zip_anterior=False)
        open(os.path.join(self.pasta, "logs", "vazio.txt"), "wb").close()
        r = self.executar("-s", ambiente=ambiente)
        self.assertEqual(r.codigo, 0)
        self.assertSemSanitizador(r)
        entradas = self.assertZipInteiroOuAusente()
        self.assertEqual(entradas["vazio.txt"], b"")


class TesteNomesRepetidosNoPacote(TesteComPasta):
    def test_nome_exato_vence_e_o_outro_vai_para_problemas(self):
        genuino = "Dec 01 10:00:00 # versao 1.0.0.3\nDec 01 10:00:01 # ------------------INICIO------------------\n"
        hostil = "Dec 01 10:00:00 # versao 6.6.6\n"
        for ordem in ("hostil primeiro", "exato primeiro"):
            with self.subTest(ordem):
                caminho = os.path.join(self.pasta, ZIP)
                entradas = [("../vexdiagnose.log", hostil), ("vexdiagnose.log", genuino)]
                if ordem == "exato primeiro":
                    entradas.reverse()
                with zipfile.ZipFile(caminho, "w") as z:
                    for nome, conteudo in entradas:
                        z.writestr(nome, conteudo)
                    z.writestr("vexdiagnose.diag", "")
                    z.writestr("vexdiagnose.data", "")
                r = suporte(self, "pacote", "--json", caminho)
                self.assertEqual(r.codigo, 3, r.erros)
                relatorio = json.loads(r.saida)
                self.assertEqual(relatorio["execucao"]["versao"], "1.0.0.3")
                self.assertIn('a entrada "../vexdiagnose.log" tem o nome de vexdiagnose.log, mas o resumo leu a '
                              'entrada "vexdiagnose.log"; esta ficou de fora', relatorio["problemas"])


class TestePaginaSemResposta(TesteComServicos):
    def test_registro_da_requisicao_nomeia_o_limite(self):
        s = self.iniciar_servicos({"silencio": {"pagina": "depois"}})
        ambiente = self.ambiente_para(s, tempoLimiteConexaoSegundos="2", tempoLimiteTransferenciaSegundos="3")
        r = self.executar("-s", ambiente=ambiente)
        self.assertEqual(r.codigo, 0)
        # The result's text stays as it always read.
        self.assertIn("Internal error:  . ", "\n".join(r.linhas_main()))
        entradas = [e for e in r.dados() if e["funcao"] == "httpRequestHtml"]
        self.assertEqual([e["mensagem"] for e in entradas][:1], ["requisicao falhou : Timeout was reached\n"])
        detalhe = [e["mensagem"] for e in entradas[1:]]
        self.assertEqual(len(detalhe), 1, entradas)
        self.assertRegex(detalhe[0], r'^esgotou-se o limite da transferência de 3 s \(chave '
                                     r'"tempoLimiteTransferenciaSegundos"\) com \S+ porta 5010, após 3\.\d s: ')


if __name__ == "__main__":
    unittest.main()
