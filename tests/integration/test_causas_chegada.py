"""The likely cause of a failed arrival check (chk_syslog silent_comfirm), end to end:
the PDV's clock against the portal's own (its HTTP Date), a collector that the test
datagram never reached because it never left this PDV, and a portal answer that is no
JSON. Each case is one silent run, its cause read back from the main log, the bundle's
report and the data log (test_causas.TesteCausas.conferir)."""
import json
import os
import time
import unittest

from apoio import SOB_WINE
import pares
import pdv
import pki
import servicos
import test_causas

CHEGADA = ("chk_syslog", "silent_comfirm")
HORAS_5 = 5 * 3600


def _possivel(verificacao):
    """A skip unless the peer can run here (pares' *_possivel), with its reason."""
    possivel, motivo = verificacao()
    return unittest.skipUnless(possivel, motivo)


class TesteCausasDaChegada(test_causas.TesteCausas):
    """Its rodar and conferir are TesteCausas's; only its own tests run from this file
    (listar_testes.py lists them, load_tests below loads them)."""

    prefixo = ()
    envolvedor = None

    def envolver(self, comando):
        comando = list(self.prefixo) + comando
        return self.envolvedor(comando) if self.envolvedor else comando

    def novo_coletor(self):
        """A stand-in of its own: its collector remembers no datagram of the runs before."""
        self.s = servicos.Servicos(os.path.join(self.pasta, "pki-%d" % len(os.listdir(self.pasta))))
        self.s.iniciar()
        self.addCleanup(self.s.parar)

    def test_relogio_do_pdv_contra_o_do_portal(self):
        # (case, switches, code, what the text must hold, what it must not)
        casos = [
            # The portal and its collector 5 h behind this PDV: the same as this PDV 5 h ahead.
            ("PDV 5 h adiantado", {"portal": {"timestamp": {"deslocamento": -HORAS_5},
                                              "data_http": {"deslocamento": -HORAS_5}}},
             "relogio", ["5 h 00 min adiantado em relação ao do portal", "o coletor recebeu o datagrama de teste"],
             ["bloqueada"]),
            ("PDV 5 h atrasado", {"portal": {"timestamp": {"deslocamento": HORAS_5 - 40},
                                             "data_http": {"deslocamento": HORAS_5}}},
             "relogio", ["5 h 00 min atrasado em relação ao do portal", "há 40 s pelo relógio do portal"],
             ["bloqueada"]),
            ("PDV 10 dias adiantado", {"portal": {"timestamp": {"deslocamento": -10 * 86400 - 30},
                                                  "data_http": {"deslocamento": -10 * 86400}}},
             "relogio", ["10 dias 0 h adiantado em relação ao do portal", "há 30 s pelo relógio do portal"], []),
            # The collector's clock a little behind the portal's: still this run's datagram.
            ("PDV 5 h adiantado, coletor 200 s atras do portal",
             {"portal": {"timestamp": {"deslocamento": -HORAS_5 - 200}, "data_http": {"deslocamento": -HORAS_5}}},
             "relogio", ["5 h 00 min adiantado", "há 3 min 20 s pelo relógio do portal"], ["bloqueada"]),
            # The same record with this PDV's clock right: no clock to blame.
            ("datagrama de 200 s e relogio certo", {"portal": {"timestamp": {"deslocamento": -200}}},
             "syslog_nao_chegou", ["há 3 min 20 s pelo relógio do portal: os de agora não chegaram"],
             ["relógio deste PDV"]),
            # Old by the portal's clock too: the datagrams did not arrive, and the clock is off besides.
            ("datagrama antigo e PDV adiantado", {"portal": {"timestamp": {"deslocamento": -8 * 3600 - 120},
                                                             "data_http": {"deslocamento": -HORAS_5}}},
             "syslog_nao_chegou", ["há 3 h 02 min pelo relógio do portal", "porta UDP 3501",
                                   "além disso, o relógio deste PDV está 5 h 00 min adiantado"], []),
            # A portal without a Date, or with one that is no date: this PDV's clock is all there is.
            ("portal sem Date", {"portal": {"timestamp": {"deslocamento": -HORAS_5}, "data_http": "ausente"}},
             "syslog_nao_chegou", ["há 5 h 00 min: os de agora não chegaram", "porta UDP 3501"], ["relógio do portal"]),
            ("Date que nao e data", {"portal": {"timestamp": {"deslocamento": -HORAS_5}, "data_http": "ontem"}},
             "syslog_nao_chegou", ["há 5 h 00 min: os de agora não chegaram"], ["relógio do portal"]),
        ]
        for nome, roteiro, codigo, trechos, ausentes in casos:
            with self.subTest(nome):
                causas = self.rodar(roteiro=roteiro)
                texto = self.conferir(causas, CHEGADA, codigo, *trechos)
                for trecho in ausentes:
                    self.assertNotIn(trecho, texto)

    @unittest.skipIf(SOB_WINE, "the zone is given to the native program by TZ")
    def test_data_http_lida_em_utc(self):
        # The Date is GMT whatever the zone: read as local time it would be 3 h off here.
        anterior = os.environ.get("TZ")
        self.addCleanup(self._zona, anterior)
        self._zona("America/Sao_Paulo")
        self.prefixo = ("env", "TZ=America/Sao_Paulo")
        casos = [("PDV 5 h adiantado", -HORAS_5, "5 h 00 min adiantado"), ("PDV em dia", 0, None)]
        for nome, deslocamento, trecho in casos:
            with self.subTest(nome):
                causas = self.rodar(roteiro={"portal": {"timestamp": {"deslocamento": deslocamento},
                                                        "data_http": {"deslocamento": deslocamento}}})
                if trecho:
                    self.conferir(causas, CHEGADA, "relogio", trecho)
                else:
                    self.assertNotIn(CHEGADA, causas)

    @staticmethod
    def _zona(zona):
        if zona is None:
            os.environ.pop("TZ", None)
        else:
            os.environ["TZ"] = zona
        time.tzset()

    @unittest.skipIf(SOB_WINE, "faketime shifts the native program's clock only")
    @_possivel(pares.relogio_possivel)
    def test_relogio_do_pdv_deslocado_com_faketime(self):
        self.prefixo = pares.prefixo_relogio("+5h")
        with self.subTest("contra o substituto"):
            # The collector receives every datagram; only this PDV's clock is 5 h ahead.
            causas = self.rodar()
            texto = self.conferir(causas, CHEGADA, "relogio", "5 h 00 min adiantado em relação ao do portal",
                                  "o coletor recebeu o datagrama de teste", "pelo relógio do portal")
            self.assertNotIn("bloqueada", texto)
            self.assertRegex(texto, r"portal: \d{4}-\d\d-\d\d \d\d:\d\d:\d\d; PDV: \d{4}-\d\d-\d\d \d\d:\d\d:\d\d")
        with self.subTest("contra o nginx como portal"):
            # nginx's own Date; its answer holds the collector's reception of now.
            endereco = pares.endereco_livre((443, 5010))
            pasta_pki = os.path.join(self.pasta, "pki-nginx")
            chaves_pki = pki.gerar_pki(pasta_pki, endereco)
            corpo = json.dumps({"id": pdv.ID_PADRAO, "last_udp_comm_timestamp": servicos.hora_local(time.time())})
            blocos = [pares.bloco_portal(endereco, pasta_pki, corpo), pares.bloco_pagina(endereco)]
            with pares.Nginx(os.path.join(self.pasta, "nginx"), blocos):
                causas = self.rodar(chaves={"hostPortal": endereco, "caWebServices": chaves_pki["ca-programa.pem"]})
            texto = self.conferir(causas, CHEGADA, "relogio", "5 h 00 min adiantado em relação ao do portal")
            self.assertNotIn("bloqueada", texto)

    @unittest.skipIf(SOB_WINE, "the resolver's namespace is given to the native program")
    @_possivel(pares.resolvedor_possivel)
    def test_nome_do_coletor_no_dns(self):
        nome = "coletor.exemplo.test"
        casos = [
            ("NXDOMAIN", None, "nome_nao_resolvido", ['"hostColetorSyslog"', nome + " (chave", "não foi resolvido"]),
            ("0.0.0.0 de um DNS que filtra", "0.0.0.0", "syslog_nao_chegou",
             [nome + ' (chave "hostColetorSyslog") resolveu para 0.0.0.0', "um DNS que filtra o nome?"]),
        ]
        for caso, resposta, codigo, trechos in casos:
            with self.subTest(caso):
                self.novo_coletor()
                with pares.DnsStub(pares.endereco_livre(portas_udp=(53,)), resposta) as stub:
                    self.envolvedor = lambda comando: pares.envolver_resolvedor(comando, stub.endereco, self.pasta)
                    causas = self.rodar(chaves={"hostColetorSyslog": nome})
                self.assertIn((nome, 1), stub.perguntas)
                texto = self.conferir(causas, CHEGADA, codigo, *trechos)
                self.assertNotIn("bloqueada", texto)

    @_possivel(pares.nft_possivel)
    def test_firewall_local_recusa_o_datagrama(self):
        self.novo_coletor()
        with pares.RegraNft(self.s.endereco, servicos.PORTA_COLETOR, "drop", protocolo="udp") as regra:
            causas = self.rodar()
            self.assertGreater(regra.pacotes(), 0)
        self.conferir(causas, CHEGADA, "syslog_nao_chegou", "o datagrama de teste não saiu deste PDV",
                      "o sistema recusou o envio a %s porta UDP 3501" % self.s.endereco)

    def test_datagrama_que_nao_saiu_do_pdv(self):
        with self.subTest("nome do coletor que nao resolve"):
            self.novo_coletor()
            causas = self.rodar(chaves={"hostColetorSyslog": "coletor-de-teste.invalid"})
            texto = self.conferir(causas, CHEGADA, "nome_nao_resolvido", '"hostColetorSyslog"',
                                  "coletor-de-teste.invalid", "não foi resolvido")
            self.assertNotIn("bloqueada", texto)
        with self.subTest("envio recusado pelo sistema"):
            # A broadcast address without the broadcast option: the system refuses the send.
            self.novo_coletor()
            causas = self.rodar(chaves={"hostColetorSyslog": "255.255.255.255"})
            self.conferir(causas, CHEGADA, "syslog_nao_chegou", "o datagrama de teste não saiu deste PDV",
                          "o sistema recusou o envio a 255.255.255.255 porta UDP 3501", "código ")

    def test_resposta_do_portal_que_nao_e_json(self):
        casos = [
            ("pagina de bloqueio", {"corpo": "<html><body>Acesso bloqueado pela política</body></html>",
                                    "tipo": "text/html; charset=utf-8"},
             ["uma página HTML no lugar do JSON", "Content-Type text/html; charset=utf-8", "57 bytes",
              'começo: "<html><body>Acesso bloqueado pela política</body></html>"']),
            ("corpo vazio", {"corpo": "", "tipo": "text/plain"}, ["sem corpo (0 bytes, Content-Type text/plain)"]),
            ("texto com bytes de controle", {"corpo": "negado\r\n\x01\"fim\" " + "x" * 80, "tipo": "text/plain"},
             ["algo que não é JSON no lugar do JSON", 'começo: "negado\\r\\n\\x01\\"fim\\" xxx', 'xxx"…)', "95 bytes"]),
        ]
        for nome, portal, trechos in casos:
            with self.subTest(nome):
                causas = self.rodar(roteiro={"portal": portal})
                texto = self.conferir(causas, CHEGADA, "resposta_invalida", *trechos)
                self.assertNotIn("não traz", texto)

    def test_portal_que_e_um_soquete(self):
        # A portal of its own on another address: a socket peer with its own PKI.
        endereco = pares.endereco_livre((443,))
        chaves_pki = pki.gerar_pki(os.path.join(self.pasta, "pki-soquete"), endereco)
        tls = (chaves_pki["servidor.pem"], chaves_pki["servidor.key"])
        chaves = {"hostPortal": endereco, "caWebServices": chaves_pki["ca-programa.pem"]}
        with self.subTest("pagina de bloqueio"):
            with pares.ParSoquete(endereco, 443, "html", tls=tls):
                causas = self.rodar(chaves=chaves)
            self.conferir(causas, CHEGADA, "resposta_invalida", "uma página HTML no lugar do JSON",
                          "Content-Type text/html, %d bytes" % len(pares.PAGINA_BLOQUEIO),
                          'começo: "<!DOCTYPE html><html><head><title>Acesso bloqueado</title>')
        with self.subTest("200 cujo corpo um reset corta"):
            # The status came, the body broke off: the transfer's failure, not a body that is no JSON.
            corpo = b'{"last_udp_comm_timestamp": "' + b"x" * 8000 + b'"}'
            with pares.ParSoquete(endereco, 443, "reset", tls=tls, corpo=corpo):
                causas = self.rodar(chaves=chaves)
            self.assertIn(CHEGADA, causas)
            codigo = causas[CHEGADA][0][0]
            self.assertNotEqual(codigo, "resposta_invalida", causas[CHEGADA])
            self.conferir(causas, CHEGADA, codigo, endereco + " porta 443")


def load_tests(loader, testes, padrao):
    nomes = sorted(n for n in vars(TesteCausasDaChegada) if n.startswith("test"))
    return unittest.TestSuite(TesteCausasDaChegada(n) for n in nomes)


if __name__ == "__main__":
    unittest.main()
