import time
import unittest

from apoio import TesteComPasta
from coletor import ColetorUdp  # tests/tools, put on the path by apoio


class TesteSyslogDoPrograma(TesteComPasta):
    def test_coletor_das_configuracoes_e_nada_sem_id(self):
        """Silent mode on a machine without the client: the collector named in the
        settings file is resolved for every result, and no datagram leaves without an id."""
        with ColetorUdp() as coletor:
            ambiente = self.configurar(hostColetorSyslog=coletor.endereco)
            ambiente["VEXDIAGNOSE_REGISTRY"] = None
            r = self.executar("-s", ambiente=ambiente)
            time.sleep(0.5)
            self.assertEqual(coletor.esperar(1, limite=0.5), [])
        self.assertEqual(r.codigo, 0)
        entradas = [e for e in r.dados() if e["funcao"] == "syslog"]
        ips = [e for e in entradas if (e["nivel"], e["linha"]) == ("INFO", 232)]
        sem_id = [e for e in entradas if (e["nivel"], e["linha"]) == ("ERROR", 247)]
        self.assertGreaterEqual(len(ips), 1)
        self.assertEqual({e["mensagem"] for e in ips}, {"ip " + coletor.endereco})
        self.assertEqual({e["mensagem"] for e in sem_id}, {"falha ao tentar recuperar o id do tls"})
        self.assertEqual(len(sem_id), len(ips))
        self.assertFalse([e for e in entradas if e["nivel"] == "SYSLOG"])

    def test_sem_coletor_configurado(self):
        r = self.executar("-s", ambiente=self.configurar())
        self.assertEqual(r.codigo, 0)
        falhas = r.mensagens_dados("syslog")
        self.assertIn("falha ao recuperar o ip do servidor syslog ", falhas)
        self.assertFalse([m for m in falhas if m.startswith("ip ")])
        resolucao = r.mensagens_dados("getIPFromDomain")
        self.assertTrue(resolucao)
        prefixo = "Erro ao resolver o nome de domínio: "
        # The resolver's own text follows the prefix.
        self.assertTrue(all(m.startswith(prefixo) and m[len(prefixo):].strip() for m in resolucao), resolucao)


if __name__ == "__main__":
    unittest.main()
