"""The portal's trust anchors in a real run: caWebServices alone when it is set, the
system's trusted CA set when it is not.

The stand-in's CA is made one that the system trusts the way a machine's administrator
does it: under Wine it is imported into the machine's ROOT store (each scratch PDV is a
machine of its own); on Linux it is put into the system's CA folder and file as
update-ca-certificates leaves them, in a mount namespace of the program's own bound
over /etc/ssl/certs, so that the machine's folder stays as it is. The stand-in's other
CA is known to neither."""
import os
import shutil
import subprocess
import time
import unittest

from apoio import PROGRAMA, SOB_WINE
from test_servicos_web import TesteComServicos
import coletor  # tests/tools, put on the path by apoio
import wine

PASTA_CAS_DO_SISTEMA = "/etc/ssl/certs"
# Built beside the Windows program.
IMPORTADOR = os.path.join(os.path.dirname(os.path.abspath(PROGRAMA)), "tests", "win32", "importar_ca_raiz.exe")
CONFIRMADA = "Validation successful. Value found: response: "
SEM_RESPOSTA = "API error: response: (null)   httpCode : 0 . "
RECUSA = "requisicao falhou : SSL peer certificate or SSH remote key was not OK\n"


class TesteAncorasDoPortal(TesteComServicos):
    pasta_cas = None

    def confiar_no_sistema(self, ca):
        if SOB_WINE:
            self.assertTrue(os.path.exists(IMPORTADOR), "built with the Windows program: " + IMPORTADOR)
            r = self.maquina.wine(IMPORTADOR, wine.caminho_windows(ca), check=False)
            self.assertEqual(r.returncode, 0, r.stdout + r.stderr)
            return
        self.pasta_cas = os.path.join(self.pasta, "cas-do-sistema")
        os.makedirs(self.pasta_cas)
        shutil.copy(ca, os.path.join(self.pasta_cas, "ca-servicos-de-teste.pem"))
        subprocess.run(["openssl", "rehash", self.pasta_cas], check=True, capture_output=True, timeout=60)
        shutil.copy(ca, os.path.join(self.pasta_cas, "ca-certificates.crt"))

    def envolver(self, comando):
        if not self.pasta_cas:
            return comando
        return ["unshare", "-m", "sh", "-c", 'mount --bind "$0" %s && exec "$@"' % PASTA_CAS_DO_SISTEMA,
                self.pasta_cas] + comando

    def resultados_da_chegada(self, s, fins):
        """The arrival check's results of the run that sent the fins-th end record."""
        limite = time.monotonic() + 10
        while True:
            datagramas = s.esperar_datagramas(0, limite=0)
            campos = [coletor.analisar_datagrama(d) for d in datagramas]
            indices = [i for i, c in enumerate(campos) if c["teste"] == "tst_end"]
            if len(indices) >= fins or time.monotonic() > limite:
                break
            time.sleep(0.05)
        self.assertEqual(len(indices), fins, "the run's end record did not arrive")
        inicio = indices[fins - 2] + 1 if fins > 1 else 0
        return [(c["resultado"], c["mensagem"]) for c in campos[inicio:indices[fins - 1]]
                if (c["teste"], c["acao"]) == ("chk_syslog", "silent_comfirm")]

    def test_sem_cawebservices_o_sistema_decide_com_ela_so_ela(self):
        s = self.iniciar_servicos()
        self.confiar_no_sistema(s.pki["ca.pem"])
        casos = [
            # name, the portal's switches, caWebServices ("": the system's set), arrival confirmed
            ("sem caWebServices, servidor da CA que o sistema confia", {}, "", True),
            ("sem caWebServices, servidor de CA que o sistema nao conhece", {"outra_ca": ["portal"]}, "", False),
            ("caWebServices da outra CA, servidor da CA que o sistema confia", {}, s.pki["outra-ca.pem"], False),
        ]
        for numero, (nome, roteiro, ca_web, confirmada) in enumerate(casos, 1):
            with self.subTest(nome):
                s.mudar_roteiro(roteiro)
                shutil.rmtree(os.path.join(self.pasta, "logs"), ignore_errors=True)
                consultas_antes = len([p for p in s.pedidos if p.get("servico") == "portal" and "metodo" in p])
                r = self.executar("-s", ambiente=self.ambiente_para(s, caWebServices=ca_web))
                self.assertEqual(r.codigo, 0)
                chegada = self.resultados_da_chegada(s, numero)
                consultas = len([p for p in s.pedidos if p.get("servico") == "portal" and "metodo" in p])
                recusas = [m for m in r.mensagens_dados("httpRequest") if m == RECUSA]
                if confirmada:
                    self.assertEqual([resultado for resultado, _ in chegada], [1, 1], chegada)
                    self.assertTrue(all(m.startswith(CONFIRMADA) for _, m in chegada), chegada)
                    self.assertEqual((consultas - consultas_antes, len(recusas)), (2, 0))
                else:
                    self.assertEqual(chegada, [(0, SEM_RESPOSTA)] * 2)
                    self.assertEqual((consultas - consultas_antes, len(recusas)), (0, 2))


if __name__ == "__main__":
    unittest.main()
