"""A real peer: rsyslog receives the datagrams of a silent run on a loopback port
and parses them as RFC 3164 messages."""
import os
import shutil
import socket
import subprocess
import time
import unittest

from apoio import TesteComPasta
from coletor import PORTA_SYSLOG, endereco_loopback_livre
import pdv

RSYSLOGD = shutil.which("rsyslogd") or "/usr/sbin/rsyslogd"

CONFIGURACAO = """
global(workDirectory="{trabalho}")
module(load="imudp")
input(type="imudp" address="{endereco}" port="{porta}")
template(name="campos" type="list") {{
  property(name="programname") constant(value="|")
  property(name="procid") constant(value="|")
  property(name="syslogseverity-text") constant(value="|")
  property(name="syslogfacility-text") constant(value="|")
  property(name="msg") constant(value="\\n")
}}
*.* action(type="omfile" file="{saida}" template="campos")
"""


class Rsyslog:
    def __init__(self, pasta):
        self.pasta = os.path.join(pasta, "rsyslog")
        os.makedirs(os.path.join(self.pasta, "trabalho"))
        self.endereco = endereco_loopback_livre()
        self.saida = os.path.join(self.pasta, "saida.log")
        conf = os.path.join(self.pasta, "rsyslog.conf")
        with open(conf, "w") as arquivo:
            arquivo.write(CONFIGURACAO.format(trabalho=os.path.join(self.pasta, "trabalho"), endereco=self.endereco,
                                              porta=PORTA_SYSLOG, saida=self.saida))
        self.processo = subprocess.Popen(
            [RSYSLOGD, "-n", "-f", conf, "-i", os.path.join(self.pasta, "rsyslogd.pid")],
            stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        self._esperar_pronto()

    def _esperar_pronto(self):
        # It listens once a probe datagram reaches its output file.
        s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        try:
            fim = time.monotonic() + 20
            while time.monotonic() < fim:
                s.sendto(b"<6>Jan 01 00:00:00 sonda: pronto", (self.endereco, PORTA_SYSLOG))
                if "sonda|" in self.ler():
                    return
                time.sleep(0.2)
        finally:
            s.close()
        self.parar()
        raise RuntimeError("rsyslogd did not start: %s" % self.processo.stderr.read().decode(errors="replace"))

    def ler(self):
        if not os.path.exists(self.saida):
            return ""
        with open(self.saida, encoding="utf-8") as arquivo:
            return arquivo.read()

    def registros(self, quantidade, limite=20):
        """The parsed messages of the program (program name, process id, severity,
        facility, message), waiting until quantidade of them arrived."""
        fim = time.monotonic() + limite
        while True:
            linhas = [l.split("|", 4) for l in self.ler().splitlines() if not l.startswith("sonda|")]
            if len(linhas) >= quantidade or time.monotonic() > fim:
                return linhas
            time.sleep(0.2)

    def parar(self):
        if self.processo.poll() is None:
            self.processo.terminate()
            try:
                self.processo.wait(10)
            except subprocess.TimeoutExpired:
                self.processo.kill()
                self.processo.wait()
        self.processo.stderr.close()


class TesteRsyslog(TesteComPasta):
    def test_rsyslog_analisa_os_datagramas(self):
        rsyslog = Rsyslog(self.pasta)
        try:
            ambiente = pdv.criar_pdv(self.pasta)
            ambiente.update(self.configurar(hostColetorSyslog=rsyslog.endereco))
            r = self.executar("-s", ambiente=ambiente)
            enviados = [e["mensagem"] for e in r.dados() if e["nivel"] == "SYSLOG"]
            self.assertGreaterEqual(len(enviados), 4)
            registros = rsyslog.registros(len(enviados))
        finally:
            rsyslog.parar()
        self.assertEqual(len(registros), len(enviados))
        for registro, enviado in zip(registros, enviados):
            programa, processo, severidade, facilidade, mensagem = registro
            self.assertEqual((programa, processo, severidade, facilidade), ("DIAGNOSE", pdv.ID_PADRAO, "info", "kern"))
            # The message is what follows "DIAGNOSE[id]:", its leading space included,
            # and it keeps the datagram's final space.
            self.assertEqual(mensagem, enviado.split("]:", 1)[1])
            self.assertRegex(mensagem, r'^ "[a-z_]+","\d","[a-z_0-9]*","-?\d+","[A-Za-z0-9+/=]*" $')
        self.assertTrue(registros[-1][4].startswith(' "tst_end","7","",'))


if __name__ == "__main__":
    unittest.main()
