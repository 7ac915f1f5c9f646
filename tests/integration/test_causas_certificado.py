"""The certificate causes end to end, against peers set up apart from the services
stand-in: nginx and openssl s_server as the update service with the field's
certificates (expired, not yet valid, without their intermediate; client certificates
from another authority or expired), and the PDV's clock shifted with faketime. The
cause is read back from the main log and from the bundle's report (pacote --json)."""
import os
import unittest

from apoio import SOB_WINE
import pares
import pki
import test_causas

POSTWS = ("chk_ws", "postws")
WSRESULT = ("chk_ws", "wsresult")
CHEGADA = ("chk_syslog", "silent_comfirm")


def _dia(segundos_desde_agora):
    import datetime
    instante = datetime.datetime.now(datetime.timezone.utc) + datetime.timedelta(seconds=segundos_desde_agora)
    return instante.strftime("%Y-%m-%d")


class TesteCausasDeCertificado(test_causas.TesteCausas):
    def setUp(self):
        super().setUp()
        self.relogio = None

    def envolver(self, comando):
        # The PDV's clock, shifted for the native program only.
        return pares.prefixo_relogio(self.relogio) + comando if self.relogio else comando

    def pki_do_par(self, nome, porta=pares.PORTA_UPDATE):
        """A PKI of its own for a peer on an address of its own, with the field's
        certificates; the settings' keys that point the update check at it."""
        endereco = pares.endereco_livre(portas_tcp=(porta,))
        pasta = os.path.join(self.pasta, "pki-" + nome)
        caminhos = pki.gerar_pki(pasta, endereco)
        caminhos.update(pki.gerar_pki_extra(pasta))
        chaves = {"hostUpdate": endereco, "certificadoCaUpdate": caminhos["ca-programa.pem"],
                  "certificadoClienteUpdate": caminhos["cliente-programa.pem"],
                  "chaveClienteUpdate": caminhos["cliente-chave-programa.pem"],
                  "senhaChaveClienteUpdate": caminhos["senha"],
                  "tempoLimiteConexaoSegundos": "5", "tempoLimiteTransferenciaSegundos": "10"}
        return endereco, pasta, caminhos, chaves

    def evidencias(self):
        """The evidence entries of the last run's causes, in the data log."""
        return [e["mensagem"] for e in self.ultima.dados() if e["funcao"] == "registrarCausa" and e["linha"] == 2]

    def exigir_relogio(self):
        if SOB_WINE:
            self.skipTest("faketime shifts the clock of a native process only")
        possivel, motivo = pares.relogio_possivel()
        if not possivel:
            self.skipTest(motivo)

    def test_relogio_do_pdv(self):
        """The dead clock battery and a clock 60 days ahead against the stand-in, whose
        authority and certificates start today and last 30 days."""
        self.exigir_relogio()
        with self.subTest("relogio em 2019"):
            self.relogio = "2019-03-01 10:00:00"
            causas = self.rodar()
            for check in (POSTWS, WSRESULT, CHEGADA):
                texto = self.conferir(causas, check, "relogio", "o relógio deste PDV marca 2019-03-01, antes da data "
                                      "deste programa (", "acerte a data e a hora do PDV")
                self.assertIn("vale desde %s" % _dia(0), texto)
                self.assertNotIn("não pela autoridade", texto)
                self.assertNotIn("proxy", texto)
            # What the rule weighed goes to the data log: the clock, the build date, the anchors.
            evidencia = [e for e in self.evidencias() if "certificadoCaUpdate" in e]
            self.assertTrue(evidencia, self.evidencias())
            self.assertIn("relógio do PDV 2019-03-01, data do programa ", evidencia[0])
            self.assertRegex(evidencia[0], r"âncora \(certificadoCaUpdate\) \"/C=BR/O=Autoridade de teste/CN=AC dos "
                             r"servicos de teste\" chave [0-9A-F]{40}, válida de %s a " % _dia(0))
        with self.subTest("relogio 60 dias a frente"):
            # The authority ended 30 days after today: after this program was built, so
            # the clock may be what is wrong, and the cause asks it.
            self.relogio = "+60d"
            causas = self.rodar()
            for check in (POSTWS, CHEGADA):
                texto = self.conferir(causas, check, "certificado_do_servidor", "a autoridade configurada \"",
                                      "venceu em %s pelo relógio deste PDV" % _dia(30 * 86400),
                                      "o relógio deste PDV (%s) está à frente?" % _dia(60 * 86400))
                self.assertNotIn("não pela autoridade", texto)
                self.assertNotIn("proxy", texto)

    def test_certificado_do_servidor(self):
        endereco, pasta, caminhos, chaves = self.pki_do_par("servidor")
        casos = [
            ("vencido", "servidor-expirado", {}, "certificado_do_servidor",
             ["o certificado de %s (serviço de atualização) venceu em %s (válido de %s a %s)"
              % (endereco, _dia(-30 * 86400), _dia(-60 * 86400), _dia(-30 * 86400)), "o serviço deve renová-lo"],
             ["relógio"]),
            # With the clock past the build date either may be wrong: both are said.
            ("ainda nao vale", "servidor-futuro", {}, "certificado_do_servidor",
             ["o certificado de %s (serviço de atualização) só vale a partir de %s" % (endereco, _dia(30 * 86400)),
              "o serviço instalou um certificado que ainda não vale, ou o relógio deste PDV está atrasado?"], []),
            ("sem o intermediario", "servidor-intermediaria", {"certificadoCaUpdate": caminhos["raiz-programa.pem"]},
             "certificado_do_servidor",
             ["o servidor %s (serviço de atualização) não enviou o certificado intermediário "
              "\"/C=BR/O=Autoridade raiz de teste/CN=AC intermediaria\"" % endereco,
              "o serviço deve instalar a cadeia completa"], ["relógio"]),
        ]
        for nome, certificado, extras, codigo, trechos, ausentes in casos:
            with self.subTest(nome):
                bloco = pares.bloco_update(endereco, pasta, certificado=certificado + ".pem", chave=certificado + ".key")
                with pares.Nginx(os.path.join(self.pasta, "nginx-" + certificado), [bloco]):
                    causas = self.rodar(chaves=dict(chaves, **extras))
                for check in (POSTWS, WSRESULT):
                    texto = self.conferir(causas, check, codigo, *trechos)
                    for ausente in ["proxy", "não pela autoridade"] + ausentes:
                        self.assertNotIn(ausente, texto)
                # The server certificate's own dates and its issuer's key identifier.
                evidencia = [e for e in self.evidencias() if "certificadoCaUpdate" in e]
                self.assertTrue(evidencia, self.evidencias())
                self.assertRegex(evidencia[0], r"; certificado válido de \d{4}-\d\d-\d\d a \d{4}-\d\d-\d\d, chave do "
                                 r"emissor [0-9A-F]{40}, 1 recebido\(s\)")
        with self.subTest("autoassinado"):
            # The other authority's own certificate as the server's: nobody issued it.
            bloco = pares.bloco_update(endereco, pasta, certificado="outra-ca.pem", chave="outra-ca.key")
            with pares.Nginx(os.path.join(self.pasta, "nginx-autoassinado"), [bloco]):
                causas = self.rodar(chaves=chaves)
            self.conferir(causas, POSTWS, "certificado_do_servidor",
                          "o certificado de %s (serviço de atualização) é autoassinado "
                          "(\"/C=BR/O=Outra autoridade/CN=AC alheia\")" % endereco)
        with self.subTest("com a cadeia completa"):
            # The same server sending its intermediate: the chain reaches the root.
            bloco = pares.bloco_update(endereco, pasta, certificado="servidor-intermediaria-cadeia.pem",
                                       chave="servidor-intermediaria.key")
            with pares.Nginx(os.path.join(self.pasta, "nginx-cadeia"), [bloco]):
                causas = self.rodar(chaves=dict(chaves, certificadoCaUpdate=caminhos["raiz-programa.pem"]))
            self.assertNotIn(POSTWS, causas)
            self.assertNotIn(WSRESULT, causas)

    def test_portal_sem_o_intermediario(self):
        # The portal's anchors are another key's; the arrival check reads them.
        endereco, pasta, caminhos, _ = self.pki_do_par("portal", pares.PORTA_PORTAL)
        bloco = pares.bloco_portal(endereco, pasta, '{"last_udp_comm_timestamp": null}',
                                   certificado="servidor-intermediaria.pem", chave="servidor-intermediaria.key")
        with pares.Nginx(os.path.join(self.pasta, "nginx-portal"), [bloco]):
            causas = self.rodar(chaves={"hostPortal": endereco, "caWebServices": caminhos["raiz-programa.pem"]})
        texto = self.conferir(causas, CHEGADA, "certificado_do_servidor",
                              "o servidor %s (portal) não enviou o certificado intermediário "
                              "\"/C=BR/O=Autoridade raiz de teste/CN=AC intermediaria\"" % endereco,
                              "o serviço deve instalar a cadeia completa")
        self.assertNotIn("proxy", texto)
        self.assertTrue(any("âncora (caWebServices) \"/C=BR/O=Autoridade raiz de teste/CN=AC raiz\"" in e
                            for e in self.evidencias()), self.evidencias())

    def test_certificado_do_cliente(self):
        endereco, pasta, caminhos, chaves = self.pki_do_par("cliente")
        outra_ca = ["o certificado de cliente foi emitido por \"/C=BR/O=Outra autoridade/CN=AC alheia\", que o serviço "
                    "de atualização não aceita", "a autoridade do serviço é \"/C=BR/O=Autoridade de teste/CN=AC dos "
                    "servicos de teste\""]
        vencido = ["o certificado de cliente (chave \"certificadoClienteUpdate\") venceu em %s (válido de %s a %s)"
                   % (_dia(-30 * 86400), _dia(-60 * 86400), _dia(-30 * 86400)), "peça ao suporte um certificado novo"]
        casos = [
            # nginx finishes the handshake and answers with its 400 page.
            ("nginx, de outra autoridade", "nginx", "cliente-outra-ca-programa.pem",
             outra_ca + ["status HTTP 400: \"The SSL certificate error\""]),
            ("nginx, vencido", "nginx", "cliente-expirado-programa.pem", vencido + ["status HTTP 400"]),
            # s_server ends the handshake with an alert.
            ("s_server, de outra autoridade", "s_server", "cliente-outra-ca-programa.pem",
             outra_ca + ["(alerta TLS do servidor: unknown CA)"]),
            ("s_server, vencido", "s_server", "cliente-expirado-programa.pem", vencido),
        ]
        for nome, par, certificado, trechos in casos:
            with self.subTest(nome):
                if par == "nginx":
                    servidor = pares.Nginx(os.path.join(self.pasta, "nginx-" + certificado),
                                           [pares.bloco_update(endereco, pasta)])
                else:
                    servidor = pares.SServer(os.path.join(self.pasta, "s_server-" + certificado), endereco,
                                             caminhos["servidor.pem"], caminhos["servidor.key"], caminhos["ca.pem"])
                with servidor:
                    causas = self.rodar(chaves=dict(chaves, certificadoClienteUpdate=caminhos[certificado]))
                for check in (POSTWS, WSRESULT):
                    texto = self.conferir(causas, check, "certificado_do_cliente", *trechos)
                    self.assertNotIn("não 200", texto)


# Only this file's cases here: the inherited ones run in test_causas.
for _nome in dir(test_causas.TesteCausas):
    if _nome.startswith("test") and _nome not in vars(TesteCausasDeCertificado):
        setattr(TesteCausasDeCertificado, _nome, None)


if __name__ == "__main__":
    unittest.main()
