"""A PDV short of memory: the program's address space limited (as the 32-bit
program's is), and a client output log whose recent lines do not fit in it. The rate
checks must count every recent line, the extract and the bundle must be made whole,
and the data log must not grow with the lines."""
import os
import subprocess
import unittest
import zipfile

from apoio import SOB_SANITIZADORES, SOB_WINE, TesteComPasta
from coletor import ColetorUdp, analisar_datagrama
import embaralhador
import log_cliente
import pdv

SERVIDOR = "srv1.exemplo:443"
# The address space the program gets, and recent lines that hold more than that.
LIMITE = 768 << 20
TAMANHO_LINHA = 3000
LINHAS_RECENTES = 400000


def _linha(texto, agora, segundos):
    inicio = log_cliente.linha(segundos, texto, "log", agora)
    return (inicio + " " + "." * (TAMANHO_LINHA - len(inicio) - 2) + "\n").encode()


@unittest.skipIf(SOB_WINE, "the address-space limit is set on the native process")
@unittest.skipIf(SOB_SANITIZADORES, "the sanitizers reserve terabytes of address space at start: no limit of a "
                 "32-bit program's size can be set under them")
class TestePoucaMemoria(TesteComPasta):
    def envolver(self, comando):
        return ["prlimit", "--as=%d" % LIMITE, "--"] + comando

    def test_linhas_que_nao_cabem_na_memoria_contam_todas(self):
        import time
        agora = time.time()
        programas = os.path.join(self.pasta, "Arquivos de Programas")
        valores = {"psk_keys": embaralhador.embaralhar(embaralhador.chave_psk(), pdv.ID_PADRAO)}
        ambiente = pdv.criar_pdv(self.pasta, valores=valores)
        instalacao = pdv.pasta_instalacao(programas)
        embaralhador.escrever_crypto(instalacao, embaralhador.configuracao([SERVIDOR], saida="saida.log"),
                                     pdv.ID_PADRAO)
        # Newest last. The newest 30 % connect, the older 70 % fail, all within the
        # last four hours: a cut that kept only what fitted would count the newest and
        # pass. Lines of the same second are written as one block.
        novas = int(LINHAS_RECENTES * 0.3)
        ok = _linha("s_connect: connected %s (TLS 1.3)" % SERVIDOR, agora, 60)
        falha = _linha("s_connect: %s falhou: tempo esgotado" % SERVIDOR, agora, 7200)
        with open(os.path.join(instalacao, "saida.log"), "wb") as arquivo:
            arquivo.write(b"inicio do log\n")
            arquivo.write(_linha("heartbeat antigo", agora, 400000))
            for _ in range((LINHAS_RECENTES - novas) // 10000):
                arquivo.write(falha * 10000)
            for _ in range(novas // 10000):
                arquivo.write(ok * 10000)
        os.makedirs(os.path.join(self.pasta, "logs"))
        with open(os.path.join(self.pasta, "logs", "vexdiagnose.diag"), "w") as arquivo:
            arquivo.write("Dec 01 10:00:00 # TEST[chk_tls   ] NUMBER[1] ACTION[stt ...] de uma execucao anterior\n")
        with ColetorUdp() as coletor:
            ambiente.update(self.configurar(hostColetorSyslog=coletor.endereco))
            r = self.executar("-s", ambiente=ambiente, tempo_limite=300)
            datagramas = coletor.esperar(sum(1 for e in r.dados() if e["nivel"] == "SYSLOG"), limite=10)
        self.assertEqual(r.codigo, 0, r.erros)
        campos = [analisar_datagrama(d) for d in datagramas]
        tls = [(c["acao"], c["resultado"]) for c in campos if c and c["teste"] == "srv_tls"]
        self.assertEqual(tls, [("8h", 30), ("2h", 30), ("30m", 30)])
        mensagens = r.mensagens_dados("corteLogLinesValidacoes")
        self.assertIn("quantidade de linhas %d" % LINHAS_RECENTES, mensagens)
        self.assertFalse(any("falta de memória" in m for m in mensagens), mensagens)
        self.assertEqual(r.mensagens_dados("extract_content"), [])
        # The data log tells the run, not the lines.
        self.assertLess(os.path.getsize(os.path.join(self.pasta, "logs", "vexdiagnose.data")), 2 << 20)
        # The extract holds every line of the last 72 hours, and the bundle holds it
        # and the data log.
        extrato = os.path.join(self.pasta, "logs", "outPutFileDiag.log")
        self.assertEqual(os.path.getsize(extrato), LINHAS_RECENTES * TAMANHO_LINHA)
        with zipfile.ZipFile(os.path.join(self.pasta, "vxe-%s.zip" % pdv.ID_PADRAO)) as z:
            self.assertIn("vexdiagnose.data", z.namelist())
            self.assertEqual(z.getinfo("outPutFileDiag.log").file_size, LINHAS_RECENTES * TAMANHO_LINHA)
        resultado = subprocess.run(["unzip", "-tq", os.path.join(self.pasta, "vxe-%s.zip" % pdv.ID_PADRAO)],
                                   capture_output=True, text=True, timeout=120)
        self.assertEqual(resultado.returncode, 0, resultado.stdout)


if __name__ == "__main__":
    unittest.main()
