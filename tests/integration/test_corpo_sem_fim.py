"""A page or an answer that never ends is read to a bound: a socket peer streams a body
without end where the integrity page (port 5010) or the portal's JSON (443) should
be. The run ends soon after the bound with its cause, the peer sent little more than
the bound, and the program's peak memory (natively, without the sanitizers) stays
under 64 MB; a JSON answer just under its bound that parses into a large tree also
does. Each cause is read back as test_causas reads it."""
import os
import sys
import time
import unittest

from apoio import SOB_SANITIZADORES, SOB_WINE
import pares
import pki
import servicos
import test_causas

PAGINA_HTML = ("upd_tls", "html_check")
CHEGADA = ("chk_syslog", "silent_comfirm")
MB = 1024 * 1024
LIMITE_JSON = MB
LIMITE_PAGINA = os.path.getsize(servicos.PAGINA) + MB
# What a peer may send before the program stops reading: the bound, plus what the two
# sockets' buffers hold. A program that keeps reading meets the guard instead.
FOLGA = 16 * MB
GUARDA = 256 * MB
PICO_MAXIMO_KB = 64 * 1024
PICO_MEMORIA = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tools", "pico_memoria.py")


class TesteCorpoSemFim(test_causas.TesteCausas):
    def setUp(self):
        super().setUp()
        self.arquivo_pico = os.path.join(self.pasta, "pico.txt")

    def envolver(self, comando):
        # The peak is the program's own: wait4 of it, in a wrapper that only waits.
        return [sys.executable, PICO_MEMORIA, self.arquivo_pico] + comando

    def rodar_medindo(self, **opcoes):
        inicio = time.monotonic()
        causas = self.rodar(**opcoes)
        segundos = time.monotonic() - inicio
        pico = None
        if not SOB_WINE:
            with open(self.arquivo_pico) as arquivo:
                pico = int(arquivo.read())
        print("run of %.1f s, peak memory %s" % (segundos, "%d KB" % pico if pico else "not measured (Wine)"))
        return causas, pico

    def conferir_pico(self, pico):
        # The sanitizers' shadow memory is no figure of the program's.
        if pico is not None and not SOB_SANITIZADORES:
            self.assertLess(pico, PICO_MAXIMO_KB)

    def test_pagina_sem_fim(self):
        endereco = pares.endereco_livre([pares.PORTA_PAGINA])
        with pares.ParSoquete(endereco, pares.PORTA_PAGINA, "sem_fim", total=GUARDA) as par:
            causas, pico = self.rodar_medindo(chaves={"hostPortal": endereco})
        print("peer sent %d bytes" % par.enviados)
        texto = self.conferir(causas, PAGINA_HTML, "pagina_alterada", "muito maior que a esperada",
                              "passou de %d bytes, e a esperada tem %d" % (LIMITE_PAGINA, LIMITE_PAGINA - MB),
                              "Content-Type text/html; charset=utf-8", 'começo: "<!DOCTYPE html>',
                              "a página de um proxy? um fluxo sem fim?")
        self.assertNotIn("\n", texto)
        self.assertLess(par.enviados, LIMITE_PAGINA + FOLGA)
        # The facts behind it: the bound in the evidence, the bytes read in the data log.
        evidencias = [e["mensagem"] for e in self.ultima.dados() if e["funcao"] == "registrarCausa" and e["linha"] == 2]
        self.assertTrue(any("leitura parada no limite de %d bytes do corpo" % LIMITE_PAGINA in e for e in evidencias),
                        evidencias)
        self.assertTrue(any(e["funcao"] == "httpRequestHtml" and "passou do limite de %d bytes" % LIMITE_PAGINA
                            in e["mensagem"] for e in self.ultima.dados()))
        self.conferir_pico(pico)

    def test_portal_sem_fim(self):
        endereco = pares.endereco_livre((443,))
        chaves_pki = pki.gerar_pki(os.path.join(self.pasta, "pki-soquete"), endereco)
        tls = (chaves_pki["servidor.pem"], chaves_pki["servidor.key"])
        chaves = {"hostPortal": endereco, "caWebServices": chaves_pki["ca-programa.pem"]}
        with self.subTest("fluxo sem fim"):
            corpo = b'{"last_udp_comm_timestamp": "' + b"0" * 4000
            with pares.ParSoquete(endereco, 443, "sem_fim", tls=tls, corpo=corpo, tipo="application/json",
                                  total=GUARDA) as par:
                causas, pico = self.rodar_medindo(chaves=chaves)
            print("peer sent %d bytes" % par.enviados)
            self.conferir(causas, CHEGADA, "resposta_invalida", "a resposta do portal é maior que 1 MB",
                          "Content-Type application/json", 'começo: "{\\"last_udp_comm_timestamp\\": \\"000',
                          "um fluxo sem fim?")
            self.assertLess(par.enviados, LIMITE_JSON + FOLGA)
            self.conferir_pico(pico)
        with self.subTest("JSON logo abaixo do limite"):
            # Two bytes of text per item of the parsed tree: the bound keeps the tree small too.
            corpo = b"[" + b"0," * (LIMITE_JSON // 2 - 2) + b"0]"
            self.assertLessEqual(len(corpo), LIMITE_JSON)
            with pares.ParSoquete(endereco, 443, "http", tls=tls, corpo=corpo):
                causas, pico = self.rodar_medindo(chaves=chaves)
            self.conferir(causas, CHEGADA, "resposta_invalida", 'não traz "last_udp_comm_timestamp"')
            self.conferir_pico(pico)


def load_tests(loader, testes, padrao):
    nomes = sorted(n for n in vars(TesteCorpoSemFim) if n.startswith("test"))
    return unittest.TestSuite(TesteCorpoSemFim(n) for n in nomes)


if __name__ == "__main__":
    unittest.main()
