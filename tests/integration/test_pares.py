"""The real peers of tests/tools/pares.py, each shown doing what it says, with curl or
Python's ssl as the client: the PKI's breakages, nginx's 400 texts and its pages,
s_server's alerts, the socket peers' wrong answers, the DNS stub inside its mount
namespace, the nft rules, the shifted clock (of openssl and of the program)."""
import datetime
import gzip
import os
import re
import shutil
import socket
import ssl
import subprocess
import tempfile
import time
import unittest

from apoio import HORA, SOB_WINE, TesteComPasta
from test_servicos_web import TesteComServicos
import pares  # tests/tools, put on the path by apoio
import pdv
import pki


# The peers are the same whichever program is under test: they are shown once, in
# the native part.
SO_NATIVO = unittest.skipIf(SOB_WINE, "the peers are shown in the native part")


def _curl(*argumentos, tempo=20):
    """curl's exit code, its header and body (bytes); never a proxy."""
    processo = subprocess.run(["curl", "-sS", "--noproxy", "*", "-D", "-", "--max-time", str(tempo)]
                              + list(argumentos), capture_output=True, timeout=tempo + 30)
    return processo.returncode, processo.stdout, processo.stderr.decode(errors="replace")


class ComPki(unittest.TestCase):
    """One PKI (with its breakages) for a class's tests, on an address of its own."""
    portas_tcp = ()
    outros_enderecos = ()

    @classmethod
    def setUpClass(cls):
        cls.pasta = tempfile.mkdtemp(prefix="vexdiag-pares-")
        cls.endereco = pares.endereco_livre(cls.portas_tcp)
        cls.outros = {nome: pares.endereco_livre(cls.portas_tcp) for nome in cls.outros_enderecos}
        cls.pki = pki.gerar_pki(os.path.join(cls.pasta, "pki"), cls.endereco)
        cls.pki.update(pki.gerar_pki_extra(os.path.join(cls.pasta, "pki"), outros_ips=cls.outros.values()))

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.pasta, ignore_errors=True)

    def contexto_cliente(self, ca="ca.pem", certificado="cliente.pem"):
        contexto = ssl.SSLContext(ssl.PROTOCOL_TLS_CLIENT)
        contexto.load_verify_locations(self.pki[ca])
        if certificado:
            contexto.load_cert_chain(self.pki[certificado], self.pki["cliente-chave.pem"], password=self.pki["senha"])
        return contexto

    def pedir(self, endereco, porta, contexto, pedido=None):
        """One request over TLS; the whole answer (up to the peer's close)."""
        pedido = pedido or ("POST / HTTP/1.1\r\nHost: %s\r\nContent-Type: application/x-www-form-urlencoded\r\n"
                            "Content-Length: 6\r\nConnection: close\r\n\r\ndata=1" % endereco).encode()
        with socket.create_connection((endereco, porta), timeout=20) as cru:
            with contexto.wrap_socket(cru, server_hostname=endereco) as conexao:
                conexao.sendall(pedido)
                resposta = b""
                while True:
                    parte = conexao.recv(65536)
                    if not parte:
                        return resposta
                    resposta += parte


@SO_NATIVO
class TestePki(ComPki):
    def verificar(self, *argumentos, prefixo=()):
        processo = subprocess.run(list(prefixo) + ["openssl", "verify"] + list(argumentos),
                                  cwd=os.path.dirname(self.pki["ca.pem"]), capture_output=True, text=True, timeout=60)
        return processo.returncode, processo.stdout + processo.stderr

    def test_cada_certificado_falha_do_jeito_que_diz(self):
        casos = [
            # what, openssl verify's arguments, what it must say (None: it verifies)
            ("servidor pela intermediaria, com ela", ["-CAfile", "raiz.pem", "-untrusted", "intermediaria.pem",
                                                      "servidor-intermediaria.pem"], None),
            ("a cadeia enviada inteira", ["-CAfile", "raiz.pem", "-untrusted", "servidor-intermediaria-cadeia.pem",
                                          "servidor-intermediaria.pem"], None),
            ("servidor pela intermediaria, sem ela", ["-CAfile", "raiz.pem", "servidor-intermediaria.pem"],
             "unable to get local issuer certificate"),
            ("servidor expirado", ["-CAfile", "ca.pem", "servidor-expirado.pem"], "certificate has expired"),
            ("servidor ainda nao valido", ["-CAfile", "ca.pem", "servidor-futuro.pem"], "certificate is not yet valid"),
            ("cliente de outra CA", ["-CAfile", "ca.pem", "cliente-outra-ca.pem"],
             "unable to get local issuer certificate"),
            ("cliente de outra CA, pela dela", ["-CAfile", "outra-ca.pem", "cliente-outra-ca.pem"], None),
            ("cliente expirado", ["-CAfile", "ca.pem", "cliente-expirado.pem"], "certificate has expired"),
            ("o servidor de sempre", ["-CAfile", "ca.pem", "servidor.pem"], None),
        ]
        for nome, argumentos, erro in casos:
            with self.subTest(nome):
                codigo, saida = self.verificar(*argumentos)
                if erro is None:
                    self.assertEqual(codigo, 0, saida)
                else:
                    self.assertNotEqual(codigo, 0, saida)
                    self.assertIn(erro, saida)

    def test_os_do_programa_sem_quebra_final_e_a_mesma_chave(self):
        for nome in ("raiz", "cliente-outra-ca", "cliente-expirado"):
            with open(self.pki[nome + "-programa.pem"], "rb") as a, open(self.pki[nome + ".pem"], "rb") as b:
                programa, original = a.read(), b.read()
            self.assertFalse(programa.endswith(b"\n"))
            self.assertEqual(programa, original.rstrip(b"\r\n"))
        # The client's key fits every client certificate: the settings change only the certificate.
        for nome in ("cliente.pem", "cliente-outra-ca.pem", "cliente-expirado.pem"):
            contexto = ssl.SSLContext(ssl.PROTOCOL_TLS_CLIENT)
            contexto.load_cert_chain(self.pki[nome], self.pki["cliente-chave.pem"], password=self.pki["senha"])


@SO_NATIVO
class TesteNginx(ComPki):
    """One nginx with every kind of block, on a few addresses."""
    portas_tcp = (443, 5010, 5019)
    outros_enderecos = ("redirecionar", "gzip", "http", "cadeia", "sem_cadeia")

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        p = os.path.dirname(cls.pki["ca.pem"])
        cls.destino = "http://%s/portal-cativo/login?origem=pdv" % cls.outros["redirecionar"]
        with open(pares.PAGINA, "rb") as arquivo:
            cls.pagina = arquivo.read()
        cls.nginx = pares.Nginx(os.path.join(cls.pasta, "nginx"), [
            pares.bloco_update(cls.endereco, p),
            pares.bloco_pagina(cls.endereco),
            pares.bloco_redirecionar(cls.outros["redirecionar"], cls.destino),
            pares.bloco_gzip(cls.outros["gzip"]),
            pares.bloco_http(cls.outros["http"]),
            pares.bloco_portal(cls.outros["cadeia"], p, '{"id":"1"}', certificado="servidor-intermediaria-cadeia.pem",
                               chave="servidor-intermediaria.key"),
            pares.bloco_portal(cls.outros["sem_cadeia"], p, '{"id":"1"}', certificado="servidor-intermediaria.pem",
                               chave="servidor-intermediaria.key"),
        ])
        cls.nginx.iniciar()

    @classmethod
    def tearDownClass(cls):
        cls.nginx.parar()
        super().tearDownClass()

    def test_update_com_tls_mutuo(self):
        casos = [
            # client certificate, status line and text nginx answers with
            ("cliente.pem", b"HTTP/1.1 200 OK", b'{"date":{"result":"0","message":"'),
            ("cliente-outra-ca.pem", b"HTTP/1.1 400 Bad Request", b"The SSL certificate error"),
            ("cliente-expirado.pem", b"HTTP/1.1 400 Bad Request", b"The SSL certificate error"),
            (None, b"HTTP/1.1 400 Bad Request", b"No required SSL certificate was sent"),
        ]
        for certificado, status, texto in casos:
            with self.subTest(certificado):
                contexto = self.contexto_cliente(certificado=certificado)
                resposta = self.pedir(self.endereco, pares.PORTA_UPDATE, contexto)
                self.assertTrue(resposta.startswith(status), resposta)
                self.assertIn(texto, resposta)
        # The good answer holds nginx's local time in the service's form.
        self.assertRegex(self.pedir(self.endereco, pares.PORTA_UPDATE, self.contexto_cliente()),
                         rb'"message":"[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2}"')

    def test_so_tls13(self):
        contexto = self.contexto_cliente()
        contexto.maximum_version = ssl.TLSVersion.TLSv1_2
        with self.assertRaises(ssl.SSLError):
            self.pedir(self.endereco, pares.PORTA_UPDATE, contexto)

    def test_pagina_redirecionamento_e_gzip_nao_pedido(self):
        codigo, saida, erro = _curl("http://%s:5010%s" % (self.endereco, pares.CAMINHO_PAGINA))
        self.assertEqual(codigo, 0, erro)
        cabeca, _, corpo = saida.partition(b"\r\n\r\n")
        self.assertIn(b"200 OK", cabeca)
        self.assertEqual(corpo, self.pagina)

        codigo, saida, erro = _curl("http://%s:5010%s" % (self.outros["redirecionar"], pares.CAMINHO_PAGINA))
        self.assertEqual(codigo, 0, erro)
        self.assertIn(b"302 Moved Temporarily", saida)
        self.assertIn(("Location: " + self.destino + "\r\n").encode(), saida)

        # Not asked for (no Accept-Encoding), compressed all the same.
        codigo, saida, erro = _curl("-H", "Accept-Encoding:", "http://%s:5010%s" % (self.outros["gzip"], pares.CAMINHO_PAGINA))
        self.assertEqual(codigo, 0, erro)
        cabeca, _, corpo = saida.partition(b"\r\n\r\n")
        self.assertIn(b"\r\nContent-Encoding: gzip", cabeca)
        self.assertIn(b"\r\nContent-Type: text/html; charset=utf-8", cabeca)
        self.assertEqual(gzip.decompress(corpo), self.pagina)

    def test_http_na_porta_do_tls(self):
        codigo, _, erro = _curl("-k", "https://%s:5019/" % self.outros["http"])
        self.assertEqual(codigo, 35, erro)
        self.assertIn("wrong version number", erro)
        codigo, saida, erro = _curl("http://%s:5019/" % self.outros["http"])
        self.assertEqual(codigo, 0, erro)
        self.assertIn(b"200 OK", saida)

    def test_servidor_com_e_sem_intermediaria(self):
        contexto = self.contexto_cliente(ca="raiz.pem", certificado=None)
        resposta = self.pedir(self.outros["cadeia"], 443, contexto,
                              b"GET / HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n")
        self.assertTrue(resposta.startswith(b"HTTP/1.1 200 OK"), resposta)
        with self.assertRaises(ssl.SSLCertVerificationError) as erro:
            self.pedir(self.outros["sem_cadeia"], 443, contexto)
        self.assertIn("unable to get local issuer certificate", str(erro.exception))


@SO_NATIVO
class TesteSServer(ComPki):
    portas_tcp = (pares.PORTA_UPDATE,)

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.s = pares.SServer(os.path.join(cls.pasta, "s_server"), cls.endereco, cls.pki["servidor.pem"],
                              cls.pki["servidor.key"], cls.pki["ca.pem"])
        cls.s.iniciar()

    @classmethod
    def tearDownClass(cls):
        cls.s.parar()
        super().tearDownClass()

    def test_alertas_do_fim_do_aperto_de_maos(self):
        casos = [
            ("cliente-outra-ca.pem", "TLSV1_ALERT_UNKNOWN_CA"),
            ("cliente-expirado.pem", "SSLV3_ALERT_CERTIFICATE_EXPIRED"),
            (None, "TLSV13_ALERT_CERTIFICATE_REQUIRED"),
        ]
        for certificado, alerta in casos:
            with self.subTest(certificado):
                with self.assertRaises(ssl.SSLError) as erro:
                    self.pedir(self.endereco, pares.PORTA_UPDATE, self.contexto_cliente(certificado=certificado))
                self.assertIn(alerta, str(erro.exception))
        resposta = self.pedir(self.endereco, pares.PORTA_UPDATE, self.contexto_cliente(),
                              b"GET / HTTP/1.0\r\n\r\n")
        self.assertTrue(resposta.startswith(b"HTTP/1.0 200 ok"), resposta)
        self.assertIn(b"TLSv1.3", resposta)

    def test_so_tls13(self):
        contexto = self.contexto_cliente()
        contexto.maximum_version = ssl.TLSVersion.TLSv1_2
        with self.assertRaises(ssl.SSLError):
            self.pedir(self.endereco, pares.PORTA_UPDATE, contexto)


@SO_NATIVO
class TesteSoquetes(ComPki):
    portas_tcp = (443, 5010, 5019)

    def par(self, porta, modo, tls=True, **opcoes):
        par = pares.ParSoquete(self.endereco, porta, modo,
                               tls=(self.pki["servidor.pem"], self.pki["servidor.key"]) if tls else None, **opcoes)
        par.iniciar()
        self.addCleanup(par.parar)
        return par

    def test_http_na_porta_do_tls(self):
        self.par(5019, "http", tls=False)
        codigo, _, erro = _curl("--cacert", self.pki["ca.pem"], "https://%s:5019/" % self.endereco)
        self.assertEqual(codigo, 35, erro)
        self.assertIn("wrong version number", erro)

    def test_reset_no_meio_do_corpo(self):
        with open(pares.PAGINA, "rb") as arquivo:
            pagina = arquivo.read()
        for porta, tls in ((5010, False), (443, True)):
            with self.subTest(porta=porta):
                self.par(porta, "reset", tls=tls)
                url = "%s://%s:%d%s" % ("https" if tls else "http", self.endereco, porta, pares.CAMINHO_PAGINA)
                codigo, saida, erro = _curl("--cacert", self.pki["ca.pem"], url)
                self.assertEqual(codigo, 56, erro)
                self.assertRegex(erro, "Connection reset by peer|Recv failure")
                corpo = saida.partition(b"\r\n\r\n")[2]
                self.assertEqual(corpo, pagina[:len(pagina) // 2])

    def test_gotejar_passa_do_limite(self):
        # 30 bytes at one a second: curl's 4-second limit ends it with the header read
        # and the body begun but far from whole.
        self.par(5010, "gotejar", tls=False, segundos=30)
        codigo, saida, erro = _curl("http://%s:5010%s" % (self.endereco, pares.CAMINHO_PAGINA), tempo=4)
        self.assertEqual(codigo, 28, erro)
        cabeca, _, corpo = saida.partition(b"\r\n\r\n")
        self.assertIn(b"200 OK", cabeca)
        tamanho = int(re.search(rb"Content-Length: ([0-9]+)", cabeca).group(1))
        self.assertLess(len(corpo), tamanho)
        self.assertGreater(len(corpo), 0)

    def test_sem_fim(self):
        # No length, then the page again and again: the reader sees its end only when the
        # peer's guard is reached; a reader that leaves stops the peer too.
        with open(pares.PAGINA, "rb") as arquivo:
            pagina = arquivo.read()
        par = self.par(5010, "sem_fim", tls=False, total=1 << 20)
        codigo, saida, erro = _curl("http://%s:5010%s" % (self.endereco, pares.CAMINHO_PAGINA))
        self.assertEqual(codigo, 0, erro)
        cabeca, _, corpo = saida.partition(b"\r\n\r\n")
        self.assertNotIn(b"Content-Length", cabeca)
        self.assertEqual(len(corpo), 1 << 20)
        self.assertEqual(corpo[:3 * len(pagina)], pagina * 3)
        par = self.par(443, "sem_fim", total=1 << 40)
        codigo, saida, erro = _curl("--cacert", self.pki["ca.pem"], "--max-filesize", "1000",
                                    "https://%s/" % self.endereco, tempo=2)
        self.assertNotEqual(codigo, 0, erro)
        fim = time.monotonic() + 10
        antes = -1
        while antes != par.enviados and time.monotonic() < fim:
            antes = par.enviados
            time.sleep(0.5)
        self.assertEqual(antes, par.enviados)
        self.assertLess(par.enviados, 1 << 40)

    def test_calar(self):
        par = self.par(443, "calar")
        codigo, saida, erro = _curl("--cacert", self.pki["ca.pem"], "https://%s/" % self.endereco, tempo=2)
        self.assertEqual(codigo, 28, erro)
        self.assertEqual(saida, b"")
        # Taken, not refused (the peer's thread may come to it late on a busy machine).
        fim = time.monotonic() + 10
        while par.conexoes < 1 and time.monotonic() < fim:
            time.sleep(0.05)
        self.assertEqual(par.conexoes, 1)

    def test_portal_responde_html(self):
        self.par(443, "html")
        codigo, saida, erro = _curl("--cacert", self.pki["ca.pem"],
                                    "https://%s%s?id=1" % (self.endereco, pares.CAMINHO_CONSULTA))
        self.assertEqual(codigo, 0, erro)
        cabeca, _, corpo = saida.partition(b"\r\n\r\n")
        self.assertIn(b"\r\nContent-Type: text/html\r\n", cabeca)
        self.assertEqual(corpo, pares.PAGINA_BLOQUEIO)


@SO_NATIVO
class TesteDns(unittest.TestCase):
    NOME = "servicos-pdv.exemplo.test"

    def setUp(self):
        possivel, motivo = pares.resolvedor_possivel()
        if not possivel:
            self.skipTest(motivo)
        self.pasta = tempfile.mkdtemp(prefix="vexdiag-pares-dns-")
        self.addCleanup(shutil.rmtree, self.pasta, True)

    def getent(self, stub):
        # "hosts", not "ahosts": getaddrinfo's AI_ADDRCONFIG asks nothing in a network
        # namespace with only lo (./dev test when not root).
        comando = pares.envolver_resolvedor(["getent", "hosts", self.NOME], stub.endereco, self.pasta)
        return subprocess.run(comando, capture_output=True, text=True, timeout=60)

    def test_responde_zeros_ou_nxdomain_dentro_do_namespace(self):
        for resposta in ("0.0.0.0", None):
            with self.subTest(resposta):
                with pares.DnsStub(pares.endereco_livre(portas_udp=(53,)), resposta) as stub:
                    processo = self.getent(stub)
                    if resposta:
                        self.assertEqual(processo.returncode, 0, processo.stderr)
                        self.assertRegex(processo.stdout, r"^0\.0\.0\.0\s+" + re.escape(self.NOME) + "\n$")
                    else:
                        self.assertEqual(processo.returncode, 2, processo.stdout + processo.stderr)
                    self.assertIn((self.NOME, 1), stub.perguntas)
                    # What the resolver got: the address, or NXDOMAIN (not an empty NOERROR).
                    codigo, enderecos = pares.perguntar(stub.endereco, self.NOME)
                    self.assertEqual((codigo, enderecos), (0, ["0.0.0.0"]) if resposta else (3, []))
                    self.assertEqual(pares.perguntar(stub.endereco, self.NOME, tipo=28), (0 if resposta else 3, []))
        # The machine's own resolver is untouched.
        with open(pares.RESOLV_CONF) as arquivo:
            self.assertNotIn(stub.endereco, arquivo.read())


@unittest.skipIf(SOB_WINE, "the Windows program's run does not take the namespace's wrapper")
class TesteDnsDoPrograma(TesteComPasta):
    """The program's own resolver (its HTTP library's) asks the stub, not the machine's."""

    def setUp(self):
        possivel, motivo = pares.resolvedor_possivel()
        if not possivel:
            self.skipTest(motivo)
        super().setUp()

    def test_o_programa_pergunta_ao_stub(self):
        nome = "portal-%d.exemplo.test" % os.getpid()
        ambiente = self.configurar(hostPortal=nome, hostUpdate=nome, hostColetorSyslog=nome,
                                   tempoLimiteConexaoSegundos=2, tempoLimiteTransferenciaSegundos=2)
        ambiente.update(pdv.criar_pdv(self.pasta))
        with pares.DnsStub(pares.endereco_livre(portas_udp=(53,)), None) as self.stub:
            self.executar("-s", ambiente=ambiente)
        self.assertIn(nome, [n for n, _ in self.stub.perguntas])

    def envolver(self, comando):
        return pares.envolver_resolvedor(comando, self.stub.endereco, self.pasta)


@SO_NATIVO
class TesteNft(unittest.TestCase):
    def setUp(self):
        possivel, motivo = pares.nft_possivel()
        if not possivel:
            self.skipTest(motivo)
        self.endereco = pares.endereco_livre((5019,))
        self.ouvinte = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        self.addCleanup(self.ouvinte.close)
        self.ouvinte.bind((self.endereco, 5019))
        self.ouvinte.listen(64)

    def conectar(self):
        with socket.create_connection((self.endereco, 5019), timeout=2):
            pass

    def tabelas(self):
        return subprocess.run(["nft", "list", "tables"], capture_output=True, text=True, timeout=30).stdout

    def test_descartar_e_recusar_o_syn(self):
        casos = [("drop", socket.timeout), ("reset", ConnectionRefusedError), ("icmp", ConnectionRefusedError)]
        for acao, erro in casos:
            with self.subTest(acao):
                self.conectar()
                with pares.RegraNft(self.endereco, 5019, acao) as regra:
                    self.assertIn(regra.tabela, self.tabelas())
                    with self.assertRaises(erro):
                        self.conectar()
                    # Refused by the rule, not by the kernel: the listener is there.
                    self.assertGreaterEqual(regra.pacotes(), 1)
                    # Another address's same port is not touched.
                    outro = pares.endereco_livre((5019,))
                    with socket.socket() as s:
                        s.bind((outro, 5019))
                        s.listen(1)
                        socket.create_connection((outro, 5019), timeout=2).close()
                self.assertNotIn(regra.tabela, self.tabelas())
                self.conectar()

    def test_descartar_os_datagramas_na_saida(self):
        with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as s:
            s.sendto(b"antes", (self.endereco, 3501))
            with pares.RegraNft(self.endereco, 3501, "drop", protocolo="udp") as regra:
                self.assertIn(regra.tabela, self.tabelas())
                with self.assertRaises(PermissionError):
                    s.sendto(b"durante", (self.endereco, 3501))
                self.assertEqual(regra.pacotes(), 1)
                # The TCP port of the same address is not touched.
                self.conectar()
            s.sendto(b"depois", (self.endereco, 3501))


class TesteRelogio(TesteComPasta):
    def setUp(self):
        possivel, motivo = pares.relogio_possivel()
        if not possivel:
            self.skipTest(motivo)
        super().setUp()

    def date(self, desvio, formato="+%s"):
        return subprocess.run(pares.prefixo_relogio(desvio) + ["date", formato], capture_output=True, text=True,
                              timeout=60, check=True).stdout.strip()

    @SO_NATIVO
    def test_date_e_openssl(self):
        antes = time.time()
        mais_5h = int(self.date("+5h"))
        depois = time.time()
        self.assertTrue(antes + 5 * 3600 - 1 <= mais_5h <= depois + 5 * 3600 + 1, (antes, mais_5h, depois))
        self.assertEqual(self.date("2019-01-01 10:00:00", "+%Y-%m-%d"), "2019-01-01")
        # The same shift given as the environment.
        ambiente = dict(os.environ, **pares.ambiente_relogio("2019-01-01 10:00:00"))
        self.assertEqual(subprocess.run(["date", "+%Y"], env=ambiente, capture_output=True, text=True,
                                        timeout=60).stdout.strip(), "2019")

        pasta = os.path.join(self.pasta, "pki")
        p = pki.gerar_pki(pasta, "127.0.0.2")
        casos = [("2019-01-01 10:00:00", "certificate is not yet valid"), ("+60d", "certificate has expired"),
                 ("+5h", None)]
        for desvio, erro in casos:
            with self.subTest(desvio):
                processo = subprocess.run(pares.prefixo_relogio(desvio) + ["openssl", "verify", "-CAfile", p["ca.pem"],
                                          p["servidor.pem"]], capture_output=True, text=True, timeout=60)
                if erro:
                    self.assertNotEqual(processo.returncode, 0, processo.stdout)
                    self.assertIn(erro, processo.stdout + processo.stderr)
                else:
                    self.assertEqual(processo.returncode, 0, processo.stdout + processo.stderr)

    @unittest.skipIf(SOB_WINE, "faketime shifts the native program only")
    def test_o_relogio_do_programa(self):
        # The main log's times are the program's own clock.
        ambiente = self.configurar(hostPortal="127.0.0.3", hostUpdate="127.0.0.3", hostColetorSyslog="127.0.0.3",
                                   tempoLimiteConexaoSegundos=2, tempoLimiteTransferenciaSegundos=2)
        ambiente.update(pdv.criar_pdv(self.pasta))
        casos = [("+60d", lambda: datetime.datetime.now() + datetime.timedelta(days=60)),
                 ("2019-06-15 10:00:00", lambda: datetime.datetime(2019, 6, 15))]
        for self.desvio, data in casos:
            with self.subTest(self.desvio):
                shutil.rmtree(os.path.join(self.pasta, "logs"), ignore_errors=True)
                antes = data()
                execucao = self.executar("-s", ambiente=ambiente)
                esperadas = {antes.strftime("%b %d"), data().strftime("%b %d")}
                principal = (execucao.ler("vexdiagnose.log") or b"").decode("utf-8", "replace")
                datas = {m.group(0)[:6] for m in re.finditer("^" + HORA, principal, re.M)}
                self.assertTrue(datas and datas <= esperadas, (datas, esperadas))

    def envolver(self, comando):
        return pares.prefixo_relogio(self.desvio) + comando


class TesteMistura(TesteComServicos):
    """The stand-in for the portal, its page and the collector; nginx or s_server for
    the update service on an address of its own (each service's host is a setting of
    its own): what the program's update check meets."""

    def test_update_por_um_par_real(self):
        s = self.iniciar_servicos()
        pasta_pki = os.path.dirname(s.pki["ca.pem"])
        endereco = pares.endereco_livre((pares.PORTA_UPDATE,))
        certificado, chave = pki.emitir_servidor(pasta_pki, "servidor-par", [endereco]).values()
        pki.gerar_pki_extra(pasta_pki)

        def nginx(pasta):
            return pares.Nginx(pasta, [pares.bloco_update(endereco, pasta_pki, certificado="servidor-par.pem",
                                                          chave="servidor-par.key")])

        def s_server(pasta):
            return pares.SServer(pasta, endereco, certificado, chave, s.pki["ca.pem"])

        falhou = "Request failed . "
        casos = [
            # the peer, the client's certificate, the update check's two results, what the
            # peer noted of each of the two POSTs
            (nginx, "cliente-programa.pem", (200, "validated"), 1, '"POST / HTTP/1.1" 200 '),
            (nginx, "cliente-expirado-programa.pem", (400, falhou), 400, '"POST / HTTP/1.1" 400 '),
            (nginx, "cliente-outra-ca-programa.pem", (400, falhou), 400, '"POST / HTTP/1.1" 400 '),
            # The handshake ends with an alert: no HTTP status at all.
            (s_server, "cliente-outra-ca-programa.pem", (0, falhou), 0,
             "verify error:num=20:unable to get local issuer certificate"),
            (s_server, "cliente-expirado-programa.pem", (0, falhou), 0, "verify error:num=10:certificate has expired"),
        ]
        for n, (par, cliente, postws, wsresult, nota) in enumerate(casos):
            with self.subTest(par=par.__name__, cliente=cliente), par(os.path.join(self.pasta, "par%d" % n)) as p:
                ambiente = self.ambiente_para(s, hostUpdate=endereco,
                                              certificadoClienteUpdate=os.path.join(pasta_pki, cliente))
                with s._trava:
                    s.datagramas.clear()
                    s.pedidos.clear()
                self.executar("-s", ambiente=ambiente)
                campos = {(c["teste"], c["acao"]): (c["resultado"], c["mensagem"]) for c in self.campos(s)}
                self.assertEqual(campos[("chk_ws", "postws")], postws)
                self.assertEqual(campos[("chk_ws", "wsresult")][0], wsresult)
                # The peer had both POSTs; the stand-in none.
                notas = p.acessos() if par is nginx else p.saida()
                self.assertEqual(notas.count(nota), 2, notas)
                self.assertFalse([x for x in s.pedidos if x.get("servico") == "update"])


if __name__ == "__main__":
    unittest.main()
