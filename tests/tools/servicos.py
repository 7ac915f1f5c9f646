"""The maker's services, played on one loopback address of their own:

- the syslog collector, UDP 3501: remembers per TLS id the local time of its last
  datagram and keeps every datagram;
- the portal, HTTPS 443: "/request_services/get_last_udp_comm.json?id=" answered from
  the collector's memory; and HTTP 5010: "/installer_integrity_ckeck.html";
- the update service, HTTPS 5019, TLS 1.3 only, client certificate required: the
  answer's "date" holds "result" and "message" (the server's local time).

Each misbehaviour a test needs is a switch of the script (a dict, or JSON on the
command line), one key per service:

    {"portal": {"status": 404, "corpo": "...", "tipo": "text/html",
                "timestamp": "nulo" | "ausente" | "texto" | {"deslocamento": -120},
                "data_http": "ausente" | "texto" | {"deslocamento": 18000}},
     "pagina": {"status": 200, "forma": "lf" | "quebra_final", "corpo": "..."},
     "update": {"status": 200, "corpo": "...", "result": 0, "sem": ["message"],
                "deslocamento": 14340, "message": "..."},
     "silencio": {"update": "antes" | "depois", ...},   # accept, then say nothing
     "tls12": ["update", "portal"],                     # offer TLS 1.2 only
     "outra_ca": ["update", "portal"]}                  # a certificate from another CA

Every answer carries a Date header, as a real server's does: the stand-in's clock in
GMT (RFC 7231), unless a service's "data_http" leaves it out, gives a text of its own
or shifts it by some seconds. A given "corpo" goes as "tipo" (application/json).

In a Python test:  with Servicos(pki_pasta, roteiro) as s: ... s.endereco, s.pedidos
From another program:  servicos.py --pki FOLDER [--roteiro JSON] [--registro FILE]
prints "pronto ADDRESS" when listening and runs until its standard input closes; each
line written to it is a new set of switches, answered with "ok" once in force.
Every request and datagram is also written to the --registro file as a JSON line.
"""
import argparse
import email.utils
import json
import os
import random
import select
import socket
import ssl
import sys
import threading
import time
import urllib.parse

AQUI = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, AQUI)

import coletor  # noqa: E402
import pki  # noqa: E402

PAGINA = os.path.join(AQUI, "..", "..", "data", "pagina_integridade.html")

PORTA_COLETOR = 3501
PORTA_PORTAL = 443
PORTA_PAGINA = 5010
PORTA_UPDATE = 5019
CAMINHO_CONSULTA = "/request_services/get_last_udp_comm.json"
CAMINHO_PAGINA = "/installer_integrity_ckeck.html"
FORMATO_HORA = "%Y-%m-%d %H:%M:%S"
MOTIVOS = {200: "OK", 204: "No Content", 301: "Moved Permanently", 400: "Bad Request", 403: "Forbidden",
           404: "Not Found", 500: "Internal Server Error", 502: "Bad Gateway", 503: "Service Unavailable"}
PAGINA_404 = b"<html><head><title>404 Not Found</title></head><body><h1>Not Found</h1></body></html>"


def hora_local(instante):
    return time.strftime(FORMATO_HORA, time.localtime(instante))


def agora_alinhado():
    """Now, at the start of a second: a time that is exactly N seconds away from the
    answer's moment must still be N seconds away when the program compares it a few
    milliseconds later."""
    fracao = time.time() % 1.0
    if fracao > 0.3:
        time.sleep(1.0 - fracao + 0.02)
    return int(time.time())


def _vincular(endereco):
    soquetes = {}
    try:
        udp = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        soquetes["coletor"] = udp
        udp.bind((endereco, PORTA_COLETOR))
        for nome, porta in (("portal", PORTA_PORTAL), ("pagina", PORTA_PAGINA), ("update", PORTA_UPDATE)):
            tcp = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
            soquetes[nome] = tcp
            tcp.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
            tcp.bind((endereco, porta))
            tcp.listen(16)
        return soquetes
    except OSError:
        for s in soquetes.values():
            s.close()
        return None


def vincular_em_endereco_livre(endereco=None):
    """Binds the four ports on one loopback address (random in 127.0.0.0/8, never
    127.0.0.1 nor 127.0.1.1, unless one is given)."""
    for _ in range(200):
        candidato = endereco or "127.%d.%d.%d" % (
            random.randint(2, 254), random.randint(0, 255), random.randint(2, 254))
        soquetes = _vincular(candidato)
        if soquetes:
            return candidato, soquetes
        if endereco:
            break
    raise RuntimeError("no loopback address with ports 3501, 443, 5010 and 5019 free")


def configuracoes_para(endereco, pki):
    """The program's settings that point it at a stand-in on endereco with the PKI of
    pki (the dict pki.gerar_pki returns): every host, the anchors and the client's
    certificate, key and passphrase."""
    return {
        "hostPortal": endereco, "hostUpdate": endereco, "hostColetorSyslog": endereco,
        "caWebServices": pki["ca-programa.pem"],
        "certificadoClienteUpdate": pki["cliente-programa.pem"],
        "chaveClienteUpdate": pki["cliente-chave-programa.pem"],
        "senhaChaveClienteUpdate": pki["senha"],
        "certificadoCaUpdate": pki["ca-programa.pem"],
    }


class Servicos:
    def __init__(self, pasta_pki, roteiro=None, endereco=None, registro=None):
        self.roteiro = roteiro or {}
        self.endereco, self._soquetes = vincular_em_endereco_livre(endereco)
        if not os.path.exists(os.path.join(pasta_pki, "ca.pem")):
            self.pki = pki.gerar_pki(pasta_pki, self.endereco)
        else:
            raise RuntimeError("the PKI folder must be new: its server certificates name the address")
        self.pedidos = []        # each request as a dict, and each refused handshake
        self.datagramas = []     # (arrival time, bytes)
        self.ultima_chegada = {}  # TLS id -> time of its last datagram
        self._trava = threading.Lock()
        self._trava_coletor = threading.Lock()
        self._registro = open(registro, "a", encoding="utf-8") if registro else None
        self._parar = threading.Event()
        self._linhas = []
        self._contextos = {"portal": self._contexto("portal"), "update": self._contexto("update")}

    # ----- life

    def mudar_roteiro(self, roteiro):
        """New switches for the connections that come from now on."""
        contextos = {"portal": None, "update": None}
        anterior, self.roteiro = self.roteiro, roteiro
        try:
            contextos = {nome: self._contexto(nome) for nome in contextos}
        except Exception:
            self.roteiro = anterior
            raise
        self._contextos = contextos

    def __enter__(self):
        self.iniciar()
        return self

    def __exit__(self, *erro):
        self.parar()

    def iniciar(self):
        self._soquetes["coletor"].settimeout(0.1)
        self._linhas.append(threading.Thread(target=self._receber_datagramas, daemon=True))
        for nome in ("portal", "pagina", "update"):
            self._soquetes[nome].settimeout(0.1)
            self._linhas.append(threading.Thread(target=self._aceitar, args=(nome,), daemon=True))
        for linha in self._linhas:
            linha.start()

    def parar(self):
        self._parar.set()
        for linha in self._linhas:
            linha.join(5)
        for s in self._soquetes.values():
            s.close()
        if self._registro:
            self._registro.close()
            self._registro = None

    def _anotar(self, entrada):
        with self._trava:
            if "datagrama" in entrada:
                self.datagramas.append((entrada["instante"], entrada["bytes"]))
                entrada = {k: v for k, v in entrada.items() if k != "bytes"}
            else:
                self.pedidos.append(entrada)
            if self._registro:
                self._registro.write(json.dumps(entrada, ensure_ascii=False) + "\n")
                self._registro.flush()

    def esperar_datagramas(self, quantidade, limite=30):
        fim = time.monotonic() + limite
        while time.monotonic() < fim:
            with self._trava:
                if len(self.datagramas) >= quantidade:
                    break
            time.sleep(0.05)
        with self._trava:
            return [d for _, d in self.datagramas]

    # ----- TLS

    def _contexto(self, servico):
        contexto = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        if servico in self.roteiro.get("outra_ca", []):
            contexto.load_cert_chain(self.pki["servidor-outra-ca.pem"], self.pki["servidor-outra-ca.key"])
        else:
            contexto.load_cert_chain(self.pki["servidor.pem"], self.pki["servidor.key"])
        if servico == "update":
            contexto.minimum_version = ssl.TLSVersion.TLSv1_3
            contexto.verify_mode = ssl.CERT_REQUIRED
            contexto.load_verify_locations(self.pki["ca.pem"])
        if servico in self.roteiro.get("tls12", []):
            contexto.minimum_version = ssl.TLSVersion.TLSv1_2
            contexto.maximum_version = ssl.TLSVersion.TLSv1_2
        return contexto

    # ----- the collector

    def _receber_datagramas(self):
        s = self._soquetes["coletor"]
        while not self._parar.is_set():
            try:
                prontos, _, _ = select.select([s], [], [], 0.1)
            except (OSError, ValueError):
                return
            if prontos and not self._ler_datagramas_pendentes():
                return

    def _ler_datagramas_pendentes(self):
        """Notes every datagram waiting on the collector's socket; False once it is
        closed. The portal calls it too before it answers: a datagram sent before the
        query is then always known, however busy the machine is (the program queries
        right after its test datagram)."""
        s = self._soquetes["coletor"]
        with self._trava_coletor:
            while True:
                try:
                    prontos, _, _ = select.select([s], [], [], 0)
                    if not prontos:
                        return True
                    dados, _ = s.recvfrom(65536)
                except (socket.timeout, BlockingIOError):
                    return True
                except (OSError, ValueError):
                    return False
                instante = time.time()
                campos = coletor.analisar_datagrama(dados)
                if campos:
                    with self._trava:
                        self.ultima_chegada[campos["id"]] = instante
                self._anotar({"datagrama": dados.decode("utf-8", "replace"), "instante": instante, "bytes": dados})

    # ----- the TCP services

    def _aceitar(self, servico):
        s = self._soquetes[servico]
        while not self._parar.is_set():
            try:
                conexao, _ = s.accept()
            except socket.timeout:
                continue
            except OSError:
                return
            threading.Thread(target=self._atender, args=(servico, conexao), daemon=True).start()

    def _calar(self, conexao):
        # Accepts and says nothing until the stand-in stops.
        while not self._parar.wait(0.1):
            pass
        conexao.close()

    def _atender(self, servico, conexao):
        silencio = self.roteiro.get("silencio", {}).get(servico)
        if silencio == "antes":
            return self._calar(conexao)
        conexao.settimeout(15)
        tls = None
        if servico in self._contextos:
            try:
                conexao = self._contextos[servico].wrap_socket(conexao, server_side=True)
                tls = conexao.version()
            except (ssl.SSLError, OSError) as erro:
                self._anotar({"servico": servico, "erro_tls": str(erro)})
                conexao.close()
                return
        try:
            pedido = self._ler_pedido(conexao)
            if pedido is None:
                return
            pedido.update({"servico": servico, "porta": conexao.getsockname()[1], "tls": tls})
            if servico == "portal":
                consulta = pedido["alvo"].partition("?")[2]
                pedido["id"] = urllib.parse.parse_qs(consulta, keep_blank_values=True).get("id", [""])[0]
            if tls and servico == "update":
                certificado = conexao.getpeercert()
                pedido["certificado_cliente"] = dict(x[0] for x in certificado.get("subject", ())) if certificado else None
            self._anotar(pedido)
            if silencio == "depois":
                return self._calar(conexao)
            status, tipo, corpo = getattr(self, "_responder_" + servico)(pedido)
            cabeca = "HTTP/1.1 %d %s\r\n%sContent-Type: %s\r\nContent-Length: %d\r\nConnection: close\r\n\r\n" % (
                status, MOTIVOS.get(status, "Status"), self._data_http(servico), tipo, len(corpo))
            conexao.sendall(cabeca.encode("ascii") + corpo)
        except (OSError, ssl.SSLError):
            pass
        finally:
            conexao.close()

    def _data_http(self, servico):
        """The answer's Date header line: now in GMT, or as the service's switch says."""
        regra = self.roteiro.get(servico, {}).get("data_http")
        if regra == "ausente":
            return ""
        if isinstance(regra, str):
            return "Date: %s\r\n" % regra
        deslocamento = regra["deslocamento"] if isinstance(regra, dict) else 0
        return "Date: %s\r\n" % email.utils.formatdate(time.time() + deslocamento, usegmt=True)

    @staticmethod
    def _ler_pedido(conexao):
        dados = b""
        while b"\r\n\r\n" not in dados:
            parte = conexao.recv(65536)
            if not parte:
                return None
            dados += parte
        cabeca, _, corpo = dados.partition(b"\r\n\r\n")
        linhas = cabeca.decode("latin-1").split("\r\n")
        metodo, alvo, versao = (linhas[0].split(" ") + ["", "", ""])[:3]
        cabecalhos = {}
        for linha in linhas[1:]:
            nome, _, valor = linha.partition(":")
            cabecalhos[nome.strip().lower()] = valor.strip()
        tamanho = int(cabecalhos.get("content-length", "0") or 0)
        while len(corpo) < tamanho:
            parte = conexao.recv(65536)
            if not parte:
                break
            corpo += parte
        return {"metodo": metodo, "alvo": alvo, "versao": versao, "cabecalhos": cabecalhos,
                "corpo": corpo.decode("utf-8", "replace")}

    @staticmethod
    def _texto(corpo):
        return corpo.encode("utf-8") if isinstance(corpo, str) else corpo

    def _responder_portal(self, pedido):
        regras = self.roteiro.get("portal", {})
        caminho, _, consulta = pedido["alvo"].partition("?")
        if caminho != CAMINHO_CONSULTA:
            return 404, "text/html", PAGINA_404
        status = regras.get("status", 200)
        if "corpo" in regras:
            return status, regras.get("tipo", "application/json"), self._texto(regras["corpo"])
        ids = urllib.parse.parse_qs(consulta, keep_blank_values=True).get("id", [""])
        modo = regras.get("timestamp", "memoria")
        resposta = {"id": ids[0]}
        if modo == "memoria":
            self._ler_datagramas_pendentes()
            with self._trava:
                chegada = self.ultima_chegada.get(ids[0])
            resposta["last_udp_comm_timestamp"] = hora_local(chegada) if chegada is not None else None
        elif modo == "nulo":
            resposta["last_udp_comm_timestamp"] = None
        elif modo == "ausente":
            pass
        elif isinstance(modo, dict):
            resposta["last_udp_comm_timestamp"] = hora_local(agora_alinhado() + modo["deslocamento"])
        else:
            resposta["last_udp_comm_timestamp"] = modo
        return status, "application/json", json.dumps(resposta).encode()

    def _responder_pagina(self, pedido):
        regras = self.roteiro.get("pagina", {})
        if pedido["alvo"] != CAMINHO_PAGINA:
            return 404, "text/html", PAGINA_404
        if "corpo" in regras:
            corpo = self._texto(regras["corpo"])
        else:
            with open(PAGINA, "rb") as arquivo:
                corpo = arquivo.read()
            if regras.get("forma") == "lf":
                corpo = corpo.replace(b"\r\n", b"\n")
            elif regras.get("forma") == "quebra_final":
                corpo += b"\r\n"
        return regras.get("status", 200), "text/html; charset=utf-8", corpo

    def _responder_update(self, pedido):
        regras = self.roteiro.get("update", {})
        status = regras.get("status", 200)
        if "corpo" in regras:
            return status, "application/json", self._texto(regras["corpo"])
        data = {"result": regras.get("result", "0"),
                "message": regras.get("message", hora_local(time.time() + regras.get("deslocamento", 0)))}
        for membro in regras.get("sem", []):
            data.pop(membro, None)
        resposta = {} if "date" in regras.get("sem", []) else {"date": data}
        return status, "application/json", json.dumps(resposta).encode()



def main():
    argumentos = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    argumentos.add_argument("--pki", required=True, help="a new folder for the PKI made for the address")
    argumentos.add_argument("--roteiro", default="{}", help="the switches, as JSON")
    argumentos.add_argument("--registro", help="append every request and datagram here as JSON lines")
    argumentos.add_argument("--endereco", help="a loopback address to use instead of a random one")
    argumentos.add_argument("--vida", type=float, default=600, help="seconds after which it stops by itself")
    opcoes = argumentos.parse_args()
    servicos = Servicos(opcoes.pki, json.loads(opcoes.roteiro), opcoes.endereco, opcoes.registro)
    servicos.iniciar()
    print("pronto " + servicos.endereco, flush=True)
    # Each line on the standard input is a new set of switches; its end stops the stand-in.
    fim = time.monotonic() + opcoes.vida
    pendente = b""
    try:
        while time.monotonic() < fim:
            prontos, _, _ = select.select([sys.stdin], [], [], 0.5)
            if not prontos:
                continue
            parte = os.read(sys.stdin.fileno(), 65536)
            if not parte:
                break
            pendente += parte
            while b"\n" in pendente:
                linha, pendente = pendente.split(b"\n", 1)
                if linha.strip():
                    servicos.mudar_roteiro(json.loads(linha))
                    print("ok", flush=True)
    except KeyboardInterrupt:
        pass
    servicos.parar()


if __name__ == "__main__":
    main()
