"""One run at a time per folder, and what a killed run leaves: two silent runs started
together (the second waits for the first, the bundle's extracts hold the window once),
a run that gives up waiting at its bound, and the zip library's temporary file and the
old bundle of a killed run removed by the next one."""
import os
import random
import re
import shutil
import signal
import socket
import subprocess
import time
import unittest
import zipfile

from apoio import SOB_WINE, PROGRAMA, Execucao, TesteComPasta
from apoio_janela import AZUL, Janela, TelaVirtual, esperar, linhas_de_texto, texto_confere
import embaralhador
import log_cliente
import pdv

HORAS_72 = 72 * 3600
ZIP = "vxe-%s.zip" % pdv.ID_PADRAO
INICIO = "------------------INICIO------------------"
FIM = "--------------------FIM--------------------"
AGUARDANDO = "outra execução do VexDiagnose está em andamento nesta pasta: aguardando"
DESISTIU = "OUTRA EXECUÇÃO DO VEXDIAGNOSE ESTÁ EM ANDAMENTO NESTA PASTA HÁ MAIS DE"
# Lines of the output log inside the 72-hour window, and one older that the cut leaves out.
JANELA = [(60 * (i + 1), "s_connect: connected %d" % i) for i in range(6)]


class PortalCalado:
    """Accepts on 443 of a loopback address of its own and never answers: each run's
    arrival request lasts its transfer limit, so two runs started together overlap."""

    def __init__(self):
        for _ in range(50):
            self.endereco = "127.%d.%d.%d" % (random.randint(2, 254), random.randint(0, 255), random.randint(1, 254))
            self.socket = socket.socket()
            try:
                self.socket.bind((self.endereco, 443))
                break
            except OSError:
                self.socket.close()
        self.socket.listen(64)

    def parar(self):
        self.socket.close()


class BaseVez(TesteComPasta):
    """A PDV whose portal never answers, its runs started and read back."""

    def preparar(self, limite="3", diag=True):
        portal = PortalCalado()
        self.addCleanup(portal.parar)
        ambiente = pdv.criar_pdv(self.pasta)
        instalacao = pdv.pasta_instalacao(ambiente["PROGRAMFILES(X86)"])
        texto = embaralhador.configuracao(["srv1.example:443"], saida="output.log")
        embaralhador.escrever_crypto(instalacao, texto, int(pdv.ID_PADRAO))
        log_cliente.escrever_log(os.path.join(instalacao, "output.log"),
                                 [(HORAS_72 + 600, "s_connect: antiga")] + JANELA[::-1])
        log_cliente.escrever_log(os.path.join(instalacao, "dump.log"), [(HORAS_72 + 600, "dump antigo"), (10, "dump novo")],
                                 forma="dump")
        ambiente.update(self.configurar(hostPortal=portal.endereco, tempoLimiteConexaoSegundos=limite,
                                        tempoLimiteTransferenciaSegundos=limite))
        self.ambiente = ambiente
        self.limpar_logs(diag)

    def limpar_logs(self, diag=True):
        shutil.rmtree(os.path.join(self.pasta, "logs"), ignore_errors=True)
        os.makedirs(os.path.join(self.pasta, "logs"))
        if diag:
            with open(os.path.join(self.pasta, "logs", "vexdiagnose.diag"), "w") as arquivo:
                arquivo.write("Dec 01 10:00:00 # TEST[chk_tls   ] NUMBER[1] ACTION[stt ...] de uma execucao anterior\n")

    def iniciar(self, *argumentos, extras=None):
        """The program started (not waited for), in the scratch folder, as executar runs it."""
        ambiente = dict(self.ambiente, **(extras or {}))
        if SOB_WINE:
            env = self._preparar_wine(ambiente)
            return self.maquina.iniciar([PROGRAMA] + list(argumentos), cwd=self.pasta, env=env,
                                        stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        env = dict(os.environ)
        env.pop("DISPLAY", None)
        env.pop("WAYLAND_DISPLAY", None)
        pdv.aplicar_ambiente(env, ambiente)
        return subprocess.Popen([PROGRAMA] + list(argumentos), cwd=self.pasta, env=env,
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE)

    def terminar(self, processo, tempo_limite=300):
        saida, erros = processo.communicate(timeout=tempo_limite)
        return subprocess.CompletedProcess(processo.args, processo.returncode, saida, erros)

    def linhas_main(self):
        return Execucao(self.pasta, subprocess.CompletedProcess([], 0, b"", b"")).linhas_main()

    def esperar_no_main(self, texto, vezes=1, tempo_limite=120):
        """Until vezes lines of the main log are the text."""
        caminho = os.path.join(self.pasta, "logs", "vexdiagnose.log")
        fim = time.monotonic() + tempo_limite
        while time.monotonic() < fim:
            if os.path.exists(caminho):
                with open(caminho, "rb") as arquivo:
                    if arquivo.read().decode("utf-8", errors="replace").count(" # " + texto) >= vezes:
                        return
            time.sleep(0.05)
        self.fail("%r never reached the main log" % texto)


class TesteVez(BaseVez):

    def test_duas_silenciosas_ao_mesmo_tempo_uma_espera(self):
        self.preparar()
        esperados = [t for _, t in JANELA]
        for rodada in range(8):
            with self.subTest(rodada=rodada):
                self.limpar_logs()
                processos = [self.iniciar("-s"), self.iniciar("-s")]
                resultados = [self.terminar(p) for p in processos]
                for r in resultados:
                    self.assertEqual(r.returncode, 0, r.stderr.decode(errors="replace")[-2000:])
                with zipfile.ZipFile(os.path.join(self.pasta, ZIP)) as z:
                    extrato = z.read("outPutFileDiag.log").decode().splitlines()
                    dump = z.read("dumpDiag.log").decode().splitlines()
                self.assertEqual([l.split(" ", 2)[-1] for l in extrato], esperados, extrato)
                self.assertEqual(len(dump), 1, dump)
                # Each run's banners and end lines together, never one inside the other.
                marcos = [l for l in self.linhas_main() if l in (INICIO, FIM)]
                self.assertEqual(marcos, [INICIO, FIM, FIM] * 2)
                saidas = [r.stdout.decode("utf-8", errors="replace") for r in resultados]
                self.assertEqual(sum(AGUARDANDO in s for s in saidas), 1, [s[:300] for s in saidas])
                self.assertNotIn("vexdiagnose.trava", os.listdir(self.pasta))

    def test_quem_espera_desiste_no_limite(self):
        # The first run's arrival requests last 20 s each; the second waits 2 s at most.
        self.preparar(limite="20")
        primeira = self.iniciar("-s")
        try:
            # Its banner comes once it holds the folder.
            self.esperar_no_main(INICIO)
            segunda = self.terminar(self.iniciar("-s", extras={"VEXDIAGNOSE_ESPERA_OUTRA_EXECUCAO": "2"}), 120)
        finally:
            r1 = self.terminar(primeira)
        self.assertEqual(r1.returncode, 0)
        self.assertEqual(segunda.returncode, 2, segunda.stderr.decode(errors="replace")[-2000:])
        saida = segunda.stdout.decode("utf-8", errors="replace")
        self.assertIn(AGUARDANDO + " até 2 segundos", saida)
        self.assertIn(DESISTIU + " 2 SEGUNDOS: NENHUM TESTE FOI EXECUTADO AGORA", saida)
        main = self.linhas_main()
        self.assertEqual(sum(DESISTIU in l for l in main), 1)
        # The second run ran nothing: one start, the first run's, and its two end lines.
        self.assertEqual([l for l in main if l in (INICIO, FIM)], [INICIO, FIM, FIM])

    def test_sobras_de_uma_execucao_interrompida_sao_removidas(self):
        self.preparar(limite="1")
        temporarios = ["%s.%s" % (ZIP, s) for s in ("Ab3xYz", "000000", "0a1b2c3d")]
        alheios = ["%s.%s" % (ZIP, s) for s in ("Ab3xY", "Ab3xYz9", "0a1b2c3G", "Ab-xYz")] + \
                  ["vxe-999.zip.Ab3xYz", "vxe-%s.zipAb3xYz" % pdv.ID_PADRAO, "outro.zip.Ab3xYz"]
        for nome in temporarios + alheios:
            with open(os.path.join(self.pasta, nome), "wb") as arquivo:
                arquivo.write(b"PK\x03\x04 sobra")
        with zipfile.ZipFile(os.path.join(self.pasta, ZIP), "w") as z:
            z.writestr("de_uma_execucao_antiga.txt", "velho")
        r = self.executar("-s", ambiente=self.ambiente, criar_logs=False)
        self.assertEqual(r.codigo, 0)
        presentes = set(os.listdir(self.pasta))
        self.assertEqual([n for n in temporarios if n in presentes], [])
        self.assertEqual([n for n in alheios if n not in presentes], [])
        with zipfile.ZipFile(os.path.join(self.pasta, ZIP)) as z:
            self.assertNotIn("de_uma_execucao_antiga.txt", z.namelist())
        removidos = [m for m in r.mensagens_dados("limparSobrasDoPacote")]
        self.assertEqual(sorted(removidos), sorted("%s removido: temporário do zip de uma execução interrompida" % n
                                                   for n in temporarios))

    def test_execucao_morta_enquanto_compacta(self):
        self.preparar(limite="1")
        with zipfile.ZipFile(os.path.join(self.pasta, ZIP), "w") as z:
            z.writestr("de_uma_execucao_antiga.txt", "velho")
        # A large incompressible file in the logs folder keeps the zip being written a while.
        with open(os.path.join(self.pasta, "logs", "grande.bin"), "wb") as arquivo:
            for _ in range(24):
                arquivo.write(os.urandom(8 << 20))
        processo = self.iniciar("-s")
        padrao = re.compile(re.escape(ZIP) + r"\.[A-Za-z0-9]{6,8}$")
        fim = time.monotonic() + 240
        temporario = None
        try:
            while time.monotonic() < fim and processo.poll() is None and not temporario:
                temporario = next((n for n in os.listdir(self.pasta) if padrao.match(n)), None)
                time.sleep(0.02)
            self.assertIsNotNone(temporario, "the zip's temporary file never showed")
            time.sleep(0.3)
            processo.send_signal(signal.SIGKILL)
        finally:
            processo.kill()
            self.terminar(processo)
        if SOB_WINE:
            self.maquina.encerrar_programas()
        presentes = os.listdir(self.pasta)
        self.assertIn(temporario, presentes)
        self.assertGreater(os.path.getsize(os.path.join(self.pasta, temporario)), 0)
        # The old bundle went before the new one began: none passes for this run's.
        self.assertNotIn(ZIP, presentes)
        os.remove(os.path.join(self.pasta, "logs", "grande.bin"))
        r = self.executar("-s", ambiente=self.ambiente)
        self.assertEqual(r.codigo, 0)
        self.assertNotIn(temporario, os.listdir(self.pasta))
        self.assertIn("%s removido: temporário do zip de uma execução interrompida" % temporario,
                      r.mensagens_dados("limparSobrasDoPacote"))
        with zipfile.ZipFile(os.path.join(self.pasta, ZIP)) as z:
            self.assertNotIn("grande.bin", z.namelist())


# Where the window writes its notices, left of the button (as the window tests read them).
LINHA_AVISO = (8, 512)
MEIO_DO_BOTAO = (680, 537)


class TesteVezNaJanela(BaseVez):
    def test_botao_com_uma_silenciosa_em_andamento(self):
        self.preparar(limite="20")
        tela = TelaVirtual(self.pasta)
        self.addCleanup(tela.parar)
        ambiente = dict(self.ambiente, VEXDIAGNOSE_ESPERA_OUTRA_EXECUCAO="2")
        janela = Janela(tela, self.pasta, ambiente, teste=self)
        self.addCleanup(janela.encerrar)
        janela.esperar_captura("vez_parada", lambda i: i.conta(AZUL) > 0, "no blue button")
        # The window's start is written; then a scheduled silent run begins.
        silenciosa = self.iniciar("-s")
        try:
            self.esperar_no_main(INICIO, vezes=2)
            janela.clicar(*MEIO_DO_BOTAO)
            janela.afastar()
            aviso = ("OUTRA EXECUÇÃO DO VEXDIAGNOSE ESTÁ EM ANDAMENTO NESTA PASTA HÁ MAIS DE 2 SEGUNDOS: "
                     "NENHUM TESTE FOI EXECUTADO AGORA. AGUARDE ELA TERMINAR E TENTE DE NOVO.")

            def mostra(imagem):
                linhas = linhas_de_texto(imagem, LINHA_AVISO[0], LINHA_AVISO[1], 3, 80)
                return imagem.conta(AZUL) > 0 and texto_confere((linhas, aviso)) is None
            janela.esperar_captura("vez_outra_execucao", mostra, "no notice of the other run")
            self.assertEqual(sum(DESISTIU in l for l in self.linhas_main()), 1)
        finally:
            r = self.terminar(silenciosa)
        self.assertEqual(r.returncode, 0)
        janela.fechar()
        self.assertEqual(janela.esperar_fim(), 0)


if __name__ == "__main__":
    unittest.main()
