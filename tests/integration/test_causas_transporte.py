"""The likely cause of a failure on the way to a service, against real peers set up
apart from the services stand-in (tests/tools/pares.py): nginx, socket peers that
misbehave, a filtering resolver in a mount namespace of the program's own, SYNs
dropped or refused by nft, a proxy of the environment. Each cause is read back from
the main log, the bundle's report (pacote --json) and the data log, as test_causas
does; the stand-in keeps playing the services a case does not touch."""
import gzip
import os
import unittest

from apoio import SOB_WINE
import pares
import pki
import servicos
import test_causas

PAGINA_HTML = ("upd_tls", "html_check")
POSTWS = ("chk_ws", "postws")
# Short limits where one is involved: the runs stay short on a busy machine too.
LIMITES = {"tempoLimiteConexaoSegundos": "2", "tempoLimiteTransferenciaSegundos": "4"}
# Wine gives the Windows program a peer's reset in the middle of a plain answer as its
# end ("fechada"), over TLS as an end with the reset's error number: the cause tells
# what the program saw, so under Wine only the rest of the text is the same.
CORTE = "" if SOB_WINE else "cortada (TCP reset)"


def _pagina():
    with open(servicos.PAGINA, "rb") as arquivo:
        return arquivo.read()


class TesteCausasDoTransporte(test_causas.TesteCausas):
    def setUp(self):
        super().setUp()
        self.ambiente_extra = {}
        self.resolvedor = None

    def ambiente_para(self, s, **extras):
        ambiente = super().ambiente_para(s, **extras)
        ambiente.update(self.ambiente_extra)
        return ambiente

    def envolver(self, comando):
        if self.resolvedor:
            return pares.envolver_resolvedor(comando, self.resolvedor, self.pasta)
        return comando

    def evidencias(self):
        """The last run's evidence entries, in order."""
        return [e["mensagem"] for e in self.ultima.dados() if e["funcao"] == "registrarCausa" and e["linha"] == 2]

    def pki_para(self, endereco):
        """A PKI whose server certificate names endereco: its CA is what the program trusts for it."""
        return pki.gerar_pki(os.path.join(self.pasta, "pki-" + endereco), endereco)

    def exigir(self, possivel):
        ok, motivo = possivel()
        if not ok:
            self.skipTest(motivo)

    # ----- the integrity page (plain HTTP, port 5010)

    def test_pagina_com_bytes_a_mais(self):
        # A NUL is no end of the page: the bytes after it count, and the cause shows them.
        pagina = _pagina()
        recebida = pagina + b"\x00<script>alert(1)</script>"
        causas = self.rodar(roteiro={"pagina": {"corpo": recebida}})
        self.conferir(causas, PAGINA_HTML, "pagina_alterada", "tem %d bytes e a esperada %d" % (len(recebida),
                                                                                            len(pagina)),
                      'a recebida traz a mais a partir do byte %d "\\x00<script>alert(1)</script>"' % len(pagina))
        # The check's own text counts the bytes too, not the characters before the NUL.
        mensagem = [c["mensagem"] for c in self.checks_do_pacote if (c["teste"], c["acao"]) == PAGINA_HTML][0]
        self.assertIn("[página cortada: %d de %d bytes]" % (len(pagina), len(recebida)), mensagem)

    def test_pagina_com_bytes_que_nao_sao_texto(self):
        # The cause shows a piece of each page: bytes that are no UTF-8 go as escapes, the
        # accented letters of the expected page as they are.
        pagina = _pagina()
        i = pagina.index("ção".encode("utf-8"))
        # The first byte differs inside a letter: the pieces start with that letter.
        causas = self.rodar(roteiro={"pagina": {"corpo": pagina[:i] + b"\xc3\x28\xffo" + pagina[i + 5:]}})
        texto = self.conferir(causas, PAGINA_HTML, "pagina_alterada", "a partir do byte %d" % i,
                              'esperado "ção', 'recebido "\\xC3(\\xFF')
        texto.encode("utf-8")

    def test_pagina_que_nao_chega_inteira(self):
        pagina = _pagina()
        endereco = pares.endereco_livre([pares.PORTA_PAGINA])
        with self.subTest("reset no meio do corpo"):
            with pares.ParSoquete(endereco, pares.PORTA_PAGINA, "reset"):
                causas = self.rodar(chaves={"hostPortal": endereco})
            texto = self.conferir(causas, PAGINA_HTML, "falha_de_transferencia", "endereço " + endereco,
                                  CORTE + " no meio da resposta",
                                  "%d de %d bytes" % (len(pagina) // 2, len(pagina)))
            self.assertNotIn("proxy", texto)
            print([e for e in self.evidencias() if "porta 5010 endereço %s;" % endereco in e][-1])
        with self.subTest("gotejando alem do limite"):
            with pares.ParSoquete(endereco, pares.PORTA_PAGINA, "gotejar", segundos=30):
                causas = self.rodar(chaves=dict(LIMITES, hostPortal=endereco))
            texto = self.conferir(causas, PAGINA_HTML, "sem_resposta", "endereço " + endereco,
                                  "não terminou no limite da transferência de 4 s", "chegaram só ",
                                  " de %d bytes" % len(pagina))
            self.assertNotIn("0 bytes", texto)

    def test_pagina_redirecionada(self):
        # A captive portal: the page's request sent to a login page elsewhere.
        endereco = pares.endereco_livre([pares.PORTA_PAGINA])
        destino = "http://login.portal-da-rede.exemplo/entrar?volta=%2F"
        with pares.Nginx(os.path.join(self.pasta, "nginx-302"), [pares.bloco_redirecionar(endereco, destino)]):
            causas = self.rodar(chaves={"hostPortal": endereco})
        self.conferir(causas, PAGINA_HTML, "resposta_http", "redirecionado (HTTP 302) para outro servidor",
                      '"%s"' % destino)

    def test_pagina_comprimida_sem_pedido(self):
        endereco = pares.endereco_livre([pares.PORTA_PAGINA])
        comprimida = gzip.compress(_pagina(), mtime=0)
        with pares.Nginx(os.path.join(self.pasta, "nginx-gzip"), [pares.bloco_gzip(endereco)]):
            causas = self.rodar(chaves={"hostPortal": endereco})
        self.conferir(causas, PAGINA_HTML, "pagina_alterada", "comprimida (Content-Encoding: gzip) sem que o "
                      "programa pedisse", "%d bytes codificados" % len(comprimida))
        # Nothing asked for it.
        self.assertNotIn(b"Accept-Encoding", self.ultima.erros)

    # ----- the update service (mutual TLS 1.3, port 5019)

    def test_porta_sem_tls(self):
        endereco = pares.endereco_livre([pares.PORTA_UPDATE])
        with pares.Nginx(os.path.join(self.pasta, "nginx-http"), [pares.bloco_http(endereco)]):
            causas = self.rodar(chaves={"hostUpdate": endereco})
        texto = self.conferir(causas, POSTWS, "tls_recusado", "%s porta 5019" % endereco, "endereço " + endereco,
                              "aceitou a conexão TCP, mas não responde em TLS", "ali não há TLS")
        self.assertNotIn("TLS 1.3", texto)
        # The evidence tells the TCP connection from the handshake.
        evidencias = self.evidencias()
        self.assertTrue(any("TCP conectou: sim; TLS concluído: não" in e for e in evidencias), evidencias)

    def test_conexao_cortada_ou_calada(self):
        endereco = pares.endereco_livre([pares.PORTA_UPDATE])
        caminhos = self.pki_para(endereco)
        tls = (caminhos["servidor.pem"], caminhos["servidor.key"])
        chaves = dict(LIMITES, hostUpdate=endereco, certificadoCaUpdate=caminhos["ca-programa.pem"])
        with self.subTest("reset depois do aperto de mao"):
            with pares.ParSoquete(endereco, pares.PORTA_UPDATE, "reset", tls=tls, corpo=b"x" * 4000):
                causas = self.rodar(chaves=chaves)
            self.conferir(causas, POSTWS, "falha_de_transferencia", "endereço " + endereco,
                          CORTE + " no meio da resposta", "de 4000 bytes")
            print([e for e in self.evidencias() if "porta 5019 endereço %s;" % endereco in e][-1])
        with self.subTest("reset logo depois do aperto de mao"):
            with pares.ParSoquete(endereco, pares.PORTA_UPDATE, "cortar", tls=tls):
                causas = self.rodar(chaves=chaves)
            print([e for e in self.evidencias() if "porta 5019 endereço %s;" % endereco in e][-1])
            self.conferir(causas, POSTWS, "falha_de_transferencia", "endereço " + endereco,
                          "logo depois do aperto de mão TLS, sem resposta ao pedido")
        with self.subTest("aceita e se cala"):
            with pares.ParSoquete(endereco, pares.PORTA_UPDATE, "calar"):
                causas = self.rodar(chaves=chaves)
            self.conferir(causas, POSTWS, "sem_resposta", "endereço " + endereco, "aceitou a conexão TCP e se calou",
                          "limite de conexão de 2 s")

    def test_syn_descartado_ou_recusado(self):
        self.exigir(pares.nft_possivel)
        endereco = pares.endereco_livre([pares.PORTA_UPDATE])
        # Something listens there: only the rule keeps the program from it.
        with pares.ParSoquete(endereco, pares.PORTA_UPDATE, "calar"):
            with self.subTest("descartado"):
                with pares.RegraNft(endereco, pares.PORTA_UPDATE, "drop"):
                    causas = self.rodar(chaves=dict(LIMITES, hostUpdate=endereco))
                texto = self.conferir(causas, POSTWS, "sem_resposta", "nada respondeu em %s porta 5019" % endereco,
                                      "endereço " + endereco, "nenhuma conexão TCP", "limite de conexão de 2 s")
                self.assertNotIn("se cala", texto)
            for acao in ("reset", "icmp"):
                with self.subTest("recusado por " + acao):
                    with pares.RegraNft(endereco, pares.PORTA_UPDATE, acao):
                        causas = self.rodar(chaves=dict(LIMITES, hostUpdate=endereco))
                    self.conferir(causas, POSTWS, "conexao_recusada", "%s porta 5019" % endereco,
                                  "endereço " + endereco, "foi rejeitada")

    # ----- the name and the proxy

    def test_dns_que_filtra(self):
        if SOB_WINE:
            self.skipTest("the Windows program resolves through Wine, outside the mount namespace")
        self.exigir(pares.resolvedor_possivel)
        for resposta, trechos in (("0.0.0.0", ["resolvido para 0.0.0.0", "DNS com filtro"]),
                                  ("127.0.0.1", ["resolvido para 127.0.0.1", "este próprio PDV", "porta 5019"])):
            with self.subTest(resposta):
                stub = pares.endereco_livre(portas_udp=[53])
                with pares.DnsStub(stub, resposta) as dns:
                    self.resolvedor = stub
                    causas = self.rodar(chaves=dict(LIMITES, hostUpdate="update.loja-exemplo.com.br"))
                    self.resolvedor = None
                self.assertIn("update.loja-exemplo.com.br", [n for n, _ in dns.perguntas])
                texto = self.conferir(causas, POSTWS, "nome_nao_resolvido", "update.loja-exemplo.com.br", *trechos)
                self.assertNotIn("proxy", texto)

    def test_proxy_do_ambiente(self):
        endereco = pares.endereco_livre([3128])
        with self.subTest("nome do proxy nao resolve"):
            self.ambiente_extra = {"https_proxy": "http://proxy-da-loja.invalid:3128"}
            causas = self.rodar(chaves=LIMITES)
            self.conferir(causas, POSTWS, "nome_nao_resolvido", "o nome do proxy http://proxy-da-loja.invalid:3128",
                          "https_proxy")
        with self.subTest("proxy que pede senha no CONNECT"):
            self.ambiente_extra = {"https_proxy": "http://%s:3128" % endereco}
            with pares.ParSoquete(endereco, 3128, "proxy407"):
                causas = self.rodar(chaves=LIMITES)
            self.conferir(causas, POSTWS, "resposta_http", "o proxy http://%s:3128" % endereco, "https_proxy",
                          "pede usuário e senha (HTTP 407)", "porta 5019")
        with self.subTest("proxy que pede senha na pagina"):
            self.ambiente_extra = {"http_proxy": "http://%s:3128" % endereco}
            with pares.ParSoquete(endereco, 3128, "proxy407"):
                causas = self.rodar(chaves=LIMITES)
            self.conferir(causas, PAGINA_HTML, "resposta_http", "o proxy http://%s:3128" % endereco, "http_proxy",
                          "pede usuário e senha (HTTP 407)", "porta 5010")
        with self.subTest("proxy que nao atende"):
            self.ambiente_extra = {"https_proxy": "http://%s:3128" % endereco}
            causas = self.rodar(chaves=LIMITES)
            self.conferir(causas, POSTWS, "conexao_recusada", "a conexão com o proxy http://%s:3128" % endereco,
                          "endereço " + endereco)


# The cases of test_causas run there; this class only borrows its way of running them.
for _nome in [n for n in vars(test_causas.TesteCausas) if n.startswith("test_")]:
    setattr(TesteCausasDoTransporte, _nome, None)


if __name__ == "__main__":
    unittest.main()
