"""Real peers for the field's breakages, set up apart from the services stand-in
(servicos.py), each on a loopback address of a test's choosing and on the port the
program uses for that service (each service's host is a setting of its own, so a test
may mix: the stand-in for the portal and collector, nginx for the update service).

- Nginx(pasta, blocos): Debian's nginx in the foreground, one process, everything in
  pasta; the server blocks are made by bloco_update, bloco_tls, bloco_pagina,
  bloco_redirecionar, bloco_gzip and bloco_http.
- SServer(pasta, endereco, certificado, chave, ca): openssl s_server as the update
  service, TLS 1.3, a client certificate required (-Verify 1): it ends the handshake
  with an alert ("unknown ca", "certificate expired").
- ParSoquete(endereco, porta, modo, ...): a thread of the test process that answers
  each connection one wrong way: "http" (plain HTTP on a TLS port), "reset" (the body
  stops with a TCP reset), "cortar" (a reset before any answer), "gotejar" (one byte a
  second), "calar" (accept, say nothing), "html" (a block page where JSON was asked
  for), "proxy407" (a proxy that asks for a password).
- DnsStub(endereco, resposta): UDP 53 answering every A query with one address
  (0.0.0.0, as a filtering resolver does) or NXDOMAIN (resposta=None);
  envolver_resolvedor(comando, stub_endereco, pasta) runs a command with
  /etc/resolv.conf bound to "nameserver <stub>" in a mount namespace of its own;
  resolvedor_possivel() says whether this machine allows it.
- RegraNft(endereco, porta, acao): SYNs to one address and port dropped ("drop") or
  refused ("reset": TCP reset, "icmp": ICMP port unreachable), in an nft table of its
  own, removed on exit; nft_possivel() says whether nft can run here.
- prefixo_relogio(desvio) / ambiente_relogio(desvio): the native program with its
  clock shifted (faketime).

Every peer is a context manager; a test asks the matching *_possivel() first and skips
with the reason it gives. Their certificates come from pki.py: gerar_pki, then
gerar_pki_extra for the breakages and emitir_servidor for a peer on an address of its
own. A mixed run, the stand-in for everything but the update service:

    s = servicos.Servicos(pasta_pki, ...)            # portal, page, collector
    endereco = pares.endereco_livre((pares.PORTA_UPDATE,))
    pki.emitir_servidor(pasta_pki, "servidor-par", [endereco])
    with pares.Nginx(pasta, [pares.bloco_update(endereco, pasta_pki, "servidor-par.pem", "servidor-par.key")]):
        ... the settings of servicos.configuracoes_para, with hostUpdate=endereco
"""
import gzip
import os
import random
import re
import shutil
import signal
import socket
import ssl
import struct
import subprocess
import threading
import time

AQUI = os.path.dirname(os.path.abspath(__file__))

PORTA_PORTAL = 443
PORTA_PAGINA = 5010
PORTA_UPDATE = 5019
CAMINHO_CONSULTA = "/request_services/get_last_udp_comm.json"
CAMINHO_PAGINA = "/installer_integrity_ckeck.html"
PAGINA = os.path.join(AQUI, "..", "..", "data", "pagina_integridade.html")

# How long a peer may take to start listening on a busy machine.
ESPERA_INICIO = 30


def endereco_livre(portas_tcp=(), portas_udp=()):
    """A random loopback address (never 127.0.0.1 nor 127.0.1.1) on which the given
    ports are free now. The peer binds them itself right after; the address is random
    among sixteen million, so nobody else takes it in between."""
    for _ in range(200):
        candidato = "127.%d.%d.%d" % (random.randint(2, 254), random.randint(0, 255), random.randint(2, 254))
        soquetes = []
        try:
            for porta in portas_tcp:
                s = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
                soquetes.append(s)
                s.bind((candidato, porta))
            for porta in portas_udp:
                s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
                soquetes.append(s)
                s.bind((candidato, porta))
            return candidato
        except OSError:
            continue
        finally:
            for s in soquetes:
                s.close()
    raise RuntimeError("no loopback address with ports %r/%r free" % (portas_tcp, portas_udp))


def _conecta(endereco, porta, limite=0.5):
    try:
        with socket.create_connection((endereco, porta), timeout=limite):
            return True
    except OSError:
        return False


def _parar_processo(processo):
    if processo is None or processo.poll() is not None:
        return
    processo.send_signal(signal.SIGTERM)
    try:
        processo.wait(10)
    except subprocess.TimeoutExpired:
        processo.kill()
        processo.wait()


# ----- nginx

class Bloco:
    """One server block of nginx's settings, with the address and port it listens on."""

    def __init__(self, endereco, porta, texto, arquivos=None):
        self.endereco, self.porta, self.texto = endereco, porta, texto
        # Name in nginx's folder -> bytes, written before it starts; @PASTA@ in the text
        # is that folder.
        self.arquivos = arquivos or {}


def _aspas(texto):
    return "'" + texto.replace("\\", "\\\\").replace("'", "\\'") + "'"


def bloco_tls(endereco, porta, certificado, chave, locais, protocolos="TLSv1.2 TLSv1.3", ca_cliente=None):
    """A TLS server; certificado is a PEM file (a chain file sends the intermediate
    too); with ca_cliente the client's certificate is required (ssl_verify_client on):
    nginx finishes the handshake and answers 400 "The SSL certificate error" to a
    certificate from another CA or an expired one, and 400 "No required SSL certificate
    was sent" to none."""
    texto = ("listen %s:%d ssl;\nssl_certificate %s;\nssl_certificate_key %s;\nssl_protocols %s;\n"
             % (endereco, porta, certificado, chave, protocolos))
    if ca_cliente:
        texto += "ssl_client_certificate %s;\nssl_verify_client on;\nssl_verify_depth 3;\n" % ca_cliente
    return Bloco(endereco, porta, texto + locais)


def bloco_update(endereco, pki, certificado="servidor.pem", chave="servidor.key", ca_cliente="ca.pem",
                 protocolos="TLSv1.3", corpo=None):
    """The update service, mutual TLS 1.3 on 5019; the answer by default is a good one
    with nginx's local time ("date": {"result": "0", "message": "YYYY-MM-DD HH:MM:SS"}).
    Names are files of the PKI folder pki."""
    if corpo is None:
        resposta = "return 200 '{\"date\":{\"result\":\"0\",\"message\":\"$dataServidor\"}}';"
    else:
        resposta = "return 200 %s;" % _aspas(corpo)
    locais = "location / { default_type application/json; %s }\n" % resposta
    return bloco_tls(endereco, PORTA_UPDATE, os.path.join(pki, certificado), os.path.join(pki, chave), locais,
                     protocolos, os.path.join(pki, ca_cliente) if ca_cliente else None)


def bloco_portal(endereco, pki, corpo, certificado="servidor.pem", chave="servidor.key", tipo="application/json"):
    """The portal, HTTPS 443, answering every query with corpo."""
    locais = "location / { default_type %s; return 200 %s; }\n" % (_aspas(tipo), _aspas(corpo))
    return bloco_tls(endereco, PORTA_PORTAL, os.path.join(pki, certificado), os.path.join(pki, chave), locais)


def bloco_pagina(endereco, pagina=None, porta=PORTA_PAGINA):
    """Plain HTTP serving the integrity page (the project's own by default, or the
    bytes given) at its path."""
    if pagina is None:
        with open(PAGINA, "rb") as arquivo:
            pagina = arquivo.read()
    nome = "pagina-%d-%s.html" % (porta, endereco)
    locais = ("location = %s { types { } default_type 'text/html; charset=utf-8'; alias @PASTA@/%s; }\n"
              % (CAMINHO_PAGINA, nome))
    return Bloco(endereco, porta, "listen %s:%d;\n%s" % (endereco, porta, locais), {nome: pagina})


def bloco_redirecionar(endereco, destino, porta=PORTA_PAGINA):
    """Plain HTTP answering every request with a 302 to destino (a captive portal)."""
    return Bloco(endereco, porta, "listen %s:%d;\nlocation / { return 302 %s; }\n" % (endereco, porta, _aspas(destino)))


def bloco_gzip(endereco, pagina=None, porta=PORTA_PAGINA):
    """Plain HTTP serving the page gzip-compressed whether or not the client asked
    for it (Content-Encoding: gzip always), as some proxies do."""
    if pagina is None:
        with open(PAGINA, "rb") as arquivo:
            pagina = arquivo.read()
    nome = "pagina-gzip-%d-%s.html.gz" % (porta, endereco)
    locais = ("location = %s { types { } default_type 'text/html; charset=utf-8'; "
              "add_header Content-Encoding gzip; alias @PASTA@/%s; }\n" % (CAMINHO_PAGINA, nome))
    return Bloco(endereco, porta, "listen %s:%d;\n%s" % (endereco, porta, locais),
                 {nome: gzip.compress(pagina, mtime=0)})


def bloco_http(endereco, porta=PORTA_UPDATE, corpo='{"date":{"result":"0","message":"x"}}',
               tipo="application/json"):
    """Plain HTTP on a port where TLS is expected (5019 by default): the client's
    ClientHello meets an HTTP answer."""
    return Bloco(endereco, porta, "listen %s:%d;\nlocation / { default_type %s; return 200 %s; }\n"
                 % (endereco, porta, _aspas(tipo), _aspas(corpo)))


class Nginx:
    """Debian's nginx in the foreground (one process) with the given server blocks;
    its settings, logs and temporary folders in pasta (nginx.conf, erros.log,
    acessos.log). As root in a private user namespace only uid 0 is mapped, hence
    "user root root"."""

    def __init__(self, pasta, blocos):
        self.pasta = os.path.abspath(pasta)
        self.blocos = list(blocos)
        self.processo = None

    def _configuracao(self):
        p = self.pasta
        texto = ("daemon off;\nmaster_process off;\nuser root root;\nworker_processes 1;\npid %s/nginx.pid;\n"
                 "error_log %s/erros.log info;\nevents { worker_connections 64; }\nhttp {\n"
                 "  access_log %s/acessos.log;\n" % (p, p, p))
        for nome in ("corpo", "proxy", "fastcgi", "uwsgi", "scgi"):
            texto += "  %s_temp_path %s/%s;\n" % ("client_body" if nome == "corpo" else nome, p, nome)
        # The server's local time in the form the update check reads.
        texto += '  map $time_iso8601 $dataServidor { "~^(?<dia>[0-9-]+)T(?<hora>[0-9:]+)" "$dia $hora"; }\n'
        for bloco in self.blocos:
            texto += "  server {\n"
            texto += "".join("    " + linha + "\n" for linha in bloco.texto.replace("@PASTA@", p).strip().split("\n"))
            texto += "  }\n"
        return texto + "}\n"

    def __enter__(self):
        self.iniciar()
        return self

    def __exit__(self, *erro):
        self.parar()

    def iniciar(self):
        os.makedirs(self.pasta, exist_ok=True)
        for bloco in self.blocos:
            for nome, dados in bloco.arquivos.items():
                with open(os.path.join(self.pasta, nome), "wb") as arquivo:
                    arquivo.write(dados)
        conf = os.path.join(self.pasta, "nginx.conf")
        with open(conf, "w") as arquivo:
            arquivo.write(self._configuracao())
        programa = "/usr/sbin/nginx" if os.access("/usr/sbin/nginx", os.X_OK) else "nginx"
        self.processo = subprocess.Popen([programa, "-e", os.path.join(self.pasta, "erros.log"), "-p", self.pasta,
                                          "-c", conf], stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                         stderr=subprocess.DEVNULL)
        fim = time.monotonic() + ESPERA_INICIO
        faltam = {(b.endereco, b.porta) for b in self.blocos}
        while faltam:
            if self.processo.poll() is not None:
                raise RuntimeError("nginx ended (%d): %s" % (self.processo.returncode, self.erros()))
            if time.monotonic() > fim:
                self.parar()
                raise RuntimeError("nginx is not listening on %r: %s" % (sorted(faltam), self.erros()))
            faltam = {par for par in faltam if not _conecta(*par)}
            if faltam:
                time.sleep(0.05)

    def parar(self):
        _parar_processo(self.processo)

    def _ler(self, nome):
        try:
            with open(os.path.join(self.pasta, nome), encoding="utf-8", errors="replace") as arquivo:
                return arquivo.read()
        except FileNotFoundError:
            return ""

    def erros(self):
        return self._ler("erros.log")

    def acessos(self):
        """nginx's access log (it writes a line just after it answers)."""
        return self._ler("acessos.log")


# ----- openssl s_server

class SServer:
    """openssl s_server as the update service: TLS 1.3 only, a client certificate
    verified against ca (-Verify 1), so a client certificate from another CA ends the
    handshake with the alert "unknown ca" and an expired one with "certificate
    expired" (-verify_return_error: without it s_server only notes the error and goes
    on). A good client's GET gets s_server's status page (-www, HTML); -www knows no
    other method, so the program's POST is never answered: a test that needs the
    service's good answer uses Nginx. What s_server writes (each client's verify
    result) is in saida()."""

    def __init__(self, pasta, endereco, certificado, chave, ca, porta=PORTA_UPDATE, extras=()):
        self.pasta = os.path.abspath(pasta)
        self.endereco, self.porta = endereco, porta
        self.comando = ["openssl", "s_server", "-accept", "%s:%d" % (endereco, porta), "-cert", certificado,
                        "-key", chave, "-CAfile", ca, "-Verify", "1", "-verify_return_error", "-tls1_3", "-www"] + list(extras)
        self.processo = None
        self._saida = os.path.join(self.pasta, "s_server.log")

    def __enter__(self):
        self.iniciar()
        return self

    def __exit__(self, *erro):
        self.parar()

    def iniciar(self):
        os.makedirs(self.pasta, exist_ok=True)
        with open(self._saida, "wb") as saida:
            self.processo = subprocess.Popen(self.comando, cwd=self.pasta, stdin=subprocess.DEVNULL, stdout=saida,
                                             stderr=subprocess.STDOUT)
        # s_server says ACCEPT once it listens; a probing connection would be one of its
        # clients, and each one it refuses is written out.
        fim = time.monotonic() + ESPERA_INICIO
        while "ACCEPT" not in self.saida():
            if self.processo.poll() is not None:
                raise RuntimeError("s_server ended (%d): %s" % (self.processo.returncode, self.saida()))
            if time.monotonic() > fim:
                self.parar()
                raise RuntimeError("s_server is not listening: " + self.saida())
            time.sleep(0.05)

    def parar(self):
        _parar_processo(self.processo)

    def saida(self):
        with open(self._saida, encoding="utf-8", errors="replace") as arquivo:
            return arquivo.read()


# ----- socket peers

PAGINA_BLOQUEIO = (b"<!DOCTYPE html><html><head><title>Acesso bloqueado</title></head><body>"
                   b"<h1>Acesso bloqueado</h1><p>Este site foi bloqueado pela politica da rede.</p></body></html>")


def _ler_cabeca(conexao, limite=15):
    """Reads up to the end of a request's header; what came (b"" if nothing)."""
    conexao.settimeout(limite)
    dados = b""
    while b"\r\n\r\n" not in dados and len(dados) < 65536:
        try:
            parte = conexao.recv(65536)
        except (OSError, ssl.SSLError):
            break
        if not parte:
            break
        dados += parte
    return dados


class ParSoquete:
    """A listener on endereco:porta that answers each connection in one wrong way:

    - "http":    plain HTTP whatever comes (a TLS port answered in clear text: the
                 client's ClientHello gets "HTTP/1.1 200 OK ...");
    - "reset":   a 200 with Content-Length for the whole body, half of it, then a TCP
                 reset (SO_LINGER 0 and close);
    - "cortar":  the request read, then a TCP reset before a byte of answer (over TLS:
                 right after the handshake);
    - "gotejar": a 200 with Content-Length, then the body one byte a second for
                 `segundos` seconds (past the program's tempoLimiteTransferenciaSegundos);
    - "calar":   accept and say nothing until the peer stops;
    - "html":    a 200 "text/html" block page where the portal's JSON was asked for;
    - "proxy407": a proxy that wants a password: 407 with Proxy-Authenticate to every
                 request, a tunnel's CONNECT or a plain HTTP GET;
    - "sem_fim": a 200 with no Content-Length, then the body (corpo, or the page) over
                 and over as fast as the peer reads, until it closes or `total` bytes
                 went (a guard for the machine when the reader keeps it all); enviados
                 counts the body bytes sent.

    With tls=(certificate, key) the connection is TLS first (for the portal on 443 or
    the update service on 5019), and ca_cliente asks for the client's certificate.
    corpo replaces the body of "http", "reset", "gotejar" and "html". conexoes counts
    the connections taken."""

    MODOS = ("http", "reset", "cortar", "gotejar", "calar", "html", "proxy407", "sem_fim")

    def __init__(self, endereco, porta, modo, tls=None, ca_cliente=None, corpo=None, segundos=30, tipo=None,
                 total=1 << 30):
        if modo not in self.MODOS:
            raise ValueError("unknown mode " + modo)
        self.endereco, self.porta, self.modo = endereco, porta, modo
        self.corpo, self.segundos = corpo, segundos
        self.tipo, self.total, self.enviados = tipo, total, 0
        self.contexto = None
        if tls:
            self.contexto = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
            self.contexto.load_cert_chain(*tls)
            if ca_cliente:
                self.contexto.verify_mode = ssl.CERT_REQUIRED
                self.contexto.load_verify_locations(ca_cliente)
        self.conexoes = 0
        self._abertas = []
        self._parar = threading.Event()
        self._linhas = []
        self._soquete = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        self._soquete.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        self._soquete.bind((endereco, porta))
        self._soquete.listen(16)
        self._soquete.settimeout(0.1)

    def __enter__(self):
        self.iniciar()
        return self

    def __exit__(self, *erro):
        self.parar()

    def iniciar(self):
        linha = threading.Thread(target=self._aceitar, daemon=True)
        self._linhas.append(linha)
        linha.start()

    def parar(self):
        self._parar.set()
        # A connection still reading its request would hold its thread.
        for conexao in list(self._abertas):
            try:
                conexao.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass
        for linha in list(self._linhas):
            linha.join(5)
        self._soquete.close()

    def _aceitar(self):
        while not self._parar.is_set():
            try:
                conexao, _ = self._soquete.accept()
            except socket.timeout:
                continue
            except OSError:
                return
            self.conexoes += 1
            self._abertas.append(conexao)
            linha = threading.Thread(target=self._atender, args=(conexao,), daemon=True)
            self._linhas.append(linha)
            linha.start()

    def _cabeca(self, tipo, tamanho):
        return ("HTTP/1.1 200 OK\r\nContent-Type: %s\r\nContent-Length: %d\r\nConnection: close\r\n\r\n"
                % (tipo, tamanho)).encode("ascii")

    def _atender(self, conexao):
        try:
            if self.modo == "calar":
                while not self._parar.wait(0.1):
                    pass
                return
            if self.contexto:
                conexao.settimeout(15)
                conexao = self.contexto.wrap_socket(conexao, server_side=True)
            if self.modo == "http":
                # A ClientHello is no HTTP header: the answer goes at its first bytes.
                conexao.settimeout(15)
                if not conexao.recv(65536):
                    return
            elif not _ler_cabeca(conexao):
                return
            getattr(self, "_" + self.modo)(conexao)
        except (OSError, ssl.SSLError):
            pass
        finally:
            conexao.close()

    def _http(self, conexao):
        corpo = self.corpo if self.corpo is not None else b'{"date":{"result":"0","message":"x"}}'
        conexao.sendall(self._cabeca("application/json", len(corpo)) + corpo)

    def _html(self, conexao):
        corpo = self.corpo if self.corpo is not None else PAGINA_BLOQUEIO
        conexao.sendall(self._cabeca("text/html", len(corpo)) + corpo)

    def _proxy407(self, conexao):
        corpo = b"<html><body><h1>407 Proxy Authentication Required</h1></body></html>"
        conexao.sendall(b"HTTP/1.1 407 Proxy Authentication Required\r\nProxy-Authenticate: Basic realm=\"proxy\"\r\n"
                        b"Content-Type: text/html\r\nContent-Length: %d\r\nConnection: close\r\n\r\n" % len(corpo)
                        + corpo)

    def _corpo_longo(self):
        if self.corpo is not None:
            return self.corpo
        with open(PAGINA, "rb") as arquivo:
            return arquivo.read()

    def _reset(self, conexao):
        corpo = self._corpo_longo()
        conexao.sendall(self._cabeca("text/html; charset=utf-8", len(corpo)) + corpo[:len(corpo) // 2])
        time.sleep(0.2)   # the half is on its way before the reset
        conexao.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))

    def _cortar(self, conexao):
        conexao.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))

    def _sem_fim(self, conexao):
        corpo = self._corpo_longo()
        bloco = (corpo * (65536 // len(corpo) + 1))[:65536] if corpo else b"x" * 65536
        conexao.sendall(("HTTP/1.1 200 OK\r\nContent-Type: %s\r\nConnection: close\r\n\r\n"
                         % (self.tipo or "text/html; charset=utf-8")).encode("ascii"))
        while self.enviados < self.total and not self._parar.is_set():
            conexao.sendall(bloco)
            self.enviados += len(bloco)

    def _gotejar(self, conexao):
        corpo = self._corpo_longo()
        tamanho = max(len(corpo), self.segundos + 1)
        corpo = (corpo * (tamanho // len(corpo) + 1))[:tamanho] if corpo else b"x" * tamanho
        conexao.sendall(self._cabeca("text/html; charset=utf-8", tamanho))
        for i in range(self.segundos):
            if self._parar.wait(1.0 if i else 0):
                return
            conexao.sendall(corpo[i:i + 1])


# ----- a DNS stub

class DnsStub:
    """A resolver on UDP port 53 of endereco: every A query answered with resposta
    (0.0.0.0, as a filtering resolver answers a blocked name), or NXDOMAIN when
    resposta is None; other types get an empty NOERROR (or NXDOMAIN). perguntas lists
    the (name, type) asked, in order. On Linux a connection to 0.0.0.0 reaches this
    machine's own listener on that port, if any (the stand-in and the peers never bind
    0.0.0.0 nor 127.0.0.1)."""

    def __init__(self, endereco, resposta="0.0.0.0", ttl=60):
        self.endereco, self.resposta, self.ttl = endereco, resposta, ttl
        self.perguntas = []
        self._parar = threading.Event()
        self._soquete = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        self._soquete.bind((endereco, 53))
        self._soquete.settimeout(0.1)
        self._linha = threading.Thread(target=self._servir, daemon=True)

    def __enter__(self):
        self._linha.start()
        return self

    def __exit__(self, *erro):
        self._parar.set()
        self._linha.join(5)
        self._soquete.close()

    def _servir(self):
        while not self._parar.is_set():
            try:
                pedido, origem = self._soquete.recvfrom(4096)
            except socket.timeout:
                continue
            except OSError:
                return
            resposta = self._responder(pedido)
            if resposta:
                try:
                    self._soquete.sendto(resposta, origem)
                except OSError:
                    pass

    def _responder(self, pedido):
        if len(pedido) < 12:
            return None
        ident, bandeiras, perguntas = struct.unpack("!HHH", pedido[:6])
        if bandeiras & 0x8000 or perguntas != 1:
            return None
        # The question: labels up to the root, then type and class.
        i, rotulos = 12, []
        while i < len(pedido) and pedido[i]:
            tamanho = pedido[i]
            rotulos.append(pedido[i + 1:i + 1 + tamanho].decode("ascii", "replace"))
            i += 1 + tamanho
        if i + 5 > len(pedido):
            return None
        tipo, classe = struct.unpack("!HH", pedido[i + 1:i + 5])
        pergunta = pedido[12:i + 5]
        self.perguntas.append((".".join(rotulos), tipo))
        codigo = 3 if self.resposta is None else 0
        respostas = b""
        if codigo == 0 and tipo == 1 and classe == 1:
            respostas = (b"\xc0\x0c" + struct.pack("!HHIH", 1, 1, self.ttl, 4)
                         + socket.inet_aton(self.resposta))
        # Answer, recursion desired copied, recursion available.
        cabeca = struct.pack("!HHHHHH", ident, 0x8000 | (bandeiras & 0x0100) | 0x0080 | codigo, 1,
                             1 if respostas else 0, 0, 0)
        return cabeca + pergunta + respostas


def perguntar(endereco, nome, tipo=1, limite=5):
    """One DNS query sent straight to endereco:53: (rcode, [A addresses]) of the answer."""
    ident = random.getrandbits(16)
    pergunta = b"".join(bytes([len(r)]) + r.encode("ascii") for r in nome.split(".")) + b"\0"
    pedido = struct.pack("!HHHHHH", ident, 0x0100, 1, 0, 0, 0) + pergunta + struct.pack("!HH", tipo, 1)
    with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as s:
        s.settimeout(limite)
        s.sendto(pedido, (endereco, 53))
        resposta = s.recv(4096)
    ident_resposta, bandeiras, _, respostas = struct.unpack("!HHHH", resposta[:8])
    if ident_resposta != ident or not bandeiras & 0x8000:
        raise RuntimeError("not an answer to the query")
    i, enderecos = 12 + len(pergunta) + 4, []
    for _ in range(respostas):
        i += 2   # the name, a pointer to the question's
        tipo_rr, _, _, tamanho = struct.unpack("!HHIH", resposta[i:i + 10])
        if tipo_rr == 1 and tamanho == 4:
            enderecos.append(socket.inet_ntoa(resposta[i + 10:i + 14]))
        i += 10 + tamanho
    return bandeiras & 0x000F, enderecos


RESOLV_CONF = "/etc/resolv.conf"


def envolver_resolvedor(comando, stub_endereco, pasta):
    """comando run in a mount namespace of its own where /etc/resolv.conf says
    "nameserver <stub_endereco>" (the machine's file stays as it is)."""
    arquivo = os.path.join(os.path.abspath(pasta), "resolv.conf-%s" % stub_endereco)
    with open(arquivo, "w") as saida:
        saida.write("nameserver %s\noptions timeout:2 attempts:3\n" % stub_endereco)
    return ["unshare", "-m", "sh", "-c", 'mount --bind "$0" %s && exec "$@"' % RESOLV_CONF, arquivo] + list(comando)


def resolvedor_possivel():
    """(True, "") when a command can be given a resolv.conf of its own here, else
    (False, the reason)."""
    if not shutil.which("unshare"):
        return False, "unshare is not installed"
    if not os.path.exists(RESOLV_CONF):
        return False, RESOLV_CONF + " does not exist to be bound over"
    pasta = "/tmp"
    marca = "127.%d.%d.%d" % (random.randint(2, 254), random.randint(0, 255), random.randint(2, 254))
    comando = envolver_resolvedor(["cat", RESOLV_CONF], marca, pasta)
    try:
        processo = subprocess.run(comando, capture_output=True, text=True, timeout=30)
    except (OSError, subprocess.TimeoutExpired) as erro:
        return False, "unshare -m failed: %s" % erro
    finally:
        try:
            os.remove(comando[5])
        except OSError:
            pass
    if processo.returncode != 0 or marca not in processo.stdout:
        return False, "no mount namespace with a bound resolv.conf here: " + (processo.stderr.strip() or processo.stdout)
    return True, ""


# ----- nft: dropped and refused SYNs

ACOES_NFT = {
    "drop": "drop",
    "reset": "reject with tcp reset",
    "icmp": "reject with icmp type port-unreachable",
}


def _nft(*argumentos, entrada=None):
    return subprocess.run(["nft"] + list(argumentos), input=entrada, capture_output=True, text=True, timeout=30)


def nft_possivel():
    """(True, "") when nft can add and remove a table here (CAP_NET_ADMIN), else
    (False, the reason)."""
    if not shutil.which("nft"):
        return False, "nft is not installed (package nftables)"
    nome = "vexpares_prova_%d_%06x" % (os.getpid(), random.getrandbits(24))
    try:
        processo = _nft("add", "table", "ip", nome)
    except (OSError, subprocess.TimeoutExpired) as erro:
        return False, "nft cannot run: %s" % erro
    if processo.returncode != 0:
        return False, "nft cannot add a table (no CAP_NET_ADMIN?): " + processo.stderr.strip()
    _nft("delete", "table", "ip", nome)
    return True, ""


class RegraNft:
    """Every SYN to endereco:porta dropped (acao "drop": the client's connect runs out
    of time) or refused ("reset": a TCP reset; "icmp": ICMP port unreachable, both
    "connection refused" to the client), in an nft table of its own (a unique name),
    deleted on exit. Only that address and port are touched: other tests on the
    machine go on as before (a table left by a killed test holds only its own random
    address). With protocolo "udp" every datagram to endereco:porta meets the action
    instead (dropped on the way out, the sender's send fails with "Operation not
    permitted", as a local firewall makes it)."""

    def __init__(self, endereco, porta, acao="drop", protocolo="tcp"):
        if acao not in ACOES_NFT:
            raise ValueError("unknown action " + acao)
        if protocolo not in ("tcp", "udp"):
            raise ValueError("unknown protocol " + protocolo)
        self.endereco, self.porta, self.acao, self.protocolo = endereco, porta, acao, protocolo
        self.tabela = "vexpares_%d_%08x" % (os.getpid(), random.getrandbits(32))
        self._posta = False

    def __enter__(self):
        # The client is on this machine: its SYN leaves by the output hook.
        if self.protocolo == "tcp":
            filtro = "tcp dport %d tcp flags & (syn | ack) == syn" % self.porta
        else:
            filtro = "udp dport %d" % self.porta
        regras = ("table ip %s {\n  chain saida {\n    type filter hook output priority 0; policy accept;\n"
                  "    ip daddr %s %s counter %s\n  }\n}\n"
                  % (self.tabela, self.endereco, filtro, ACOES_NFT[self.acao]))
        processo = _nft("-f", "-", entrada=regras)
        if processo.returncode != 0:
            raise RuntimeError("nft: " + processo.stderr.strip())
        self._posta = True
        return self

    def pacotes(self):
        """How many SYNs (or datagrams) the rule has taken so far."""
        processo = _nft("list", "table", "ip", self.tabela)
        achado = re.search(r"counter packets ([0-9]+)", processo.stdout)
        if processo.returncode != 0 or not achado:
            raise RuntimeError("nft could not list table %s: %s" % (self.tabela, processo.stderr.strip()))
        return int(achado.group(1))

    def __exit__(self, *erro):
        if self._posta:
            processo = _nft("delete", "table", "ip", self.tabela)
            if processo.returncode != 0:
                raise RuntimeError("nft could not delete table %s: %s" % (self.tabela, processo.stderr.strip()))
            self._posta = False


# ----- a shifted clock

# For the native program only: faketime's library is preloaded into a Linux process;
# the Windows program under Wine reads its clock through Wine's own calls and is not
# shifted by it. The monotonic clock stays true, so the program's time limits hold.
BIBLIOTECA_FAKETIME = "/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1"


def _forma_faketime(desvio):
    """"+5h", "+60d", "-90m" (relative) or "2019-01-01 10:00:00" (an absolute start,
    the clock running from it)."""
    if desvio[:1] in "+-":
        return desvio
    return "@" + desvio


def _asan_depois_do_preload():
    """ASAN_OPTIONS as they are, letting the sanitizers' run time come after the
    preload (a program built without them ignores it)."""
    return "ASAN_OPTIONS=" + ":".join(o for o in (os.environ.get("ASAN_OPTIONS"), "verify_asan_link_order=0") if o)


def prefixo_relogio(desvio):
    """The command prefix that runs a native program with its clock shifted (also one
    built with the sanitizers)."""
    return ["env", "FAKETIME_DONT_FAKE_MONOTONIC=1", _asan_depois_do_preload(), "faketime", "-f", _forma_faketime(desvio)]


def ambiente_relogio(desvio):
    """The same as environment variables (for a test that passes an environment, not
    a command line). Under the sanitizers the preload goes after their run time:
    ASAN_OPTIONS=verify_asan_link_order=0 is then needed too."""
    return {"LD_PRELOAD": BIBLIOTECA_FAKETIME, "FAKETIME": _forma_faketime(desvio),
            "FAKETIME_DONT_FAKE_MONOTONIC": "1"}


def relogio_possivel():
    if not shutil.which("faketime"):
        return False, "faketime is not installed (package faketime)"
    return True, ""
