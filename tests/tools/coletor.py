"""A UDP listener that plays the syslog collector in tests: it keeps every datagram
with its arrival time."""
import random
import socket
import threading
import time

PORTA_SYSLOG = 3501


def endereco_loopback_livre(porta=PORTA_SYSLOG, tipo=socket.SOCK_DGRAM):
    """A random loopback address (127.x.y.z, not 127.0.0.1 nor 127.0.1.1) on which the
    port is free, so that tests running side by side never clash."""
    for _ in range(200):
        endereco = "127.%d.%d.%d" % (random.randint(2, 254), random.randint(0, 255), random.randint(2, 254))
        s = socket.socket(socket.AF_INET, tipo)
        try:
            s.bind((endereco, porta))
            return endereco
        except OSError:
            continue
        finally:
            s.close()
    raise RuntimeError("no free loopback address")


class ColetorUdp:
    def __init__(self, endereco=None, porta=PORTA_SYSLOG):
        self.endereco = endereco or endereco_loopback_livre(porta)
        self.porta = porta
        self.datagramas = []  # (arrival time, bytes)
        self._socket = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        self._socket.bind((self.endereco, porta))
        self._socket.settimeout(0.1)
        self._parar = threading.Event()
        self._linha = threading.Thread(target=self._receber, daemon=True)

    def __enter__(self):
        self._linha.start()
        return self

    def __exit__(self, *erro):
        self.parar()

    def parar(self):
        self._parar.set()
        if self._linha.is_alive():
            self._linha.join(5)
        self._socket.close()

    def _receber(self):
        while not self._parar.is_set():
            try:
                dados, _ = self._socket.recvfrom(65536)
            except socket.timeout:
                continue
            except OSError:
                return
            self.datagramas.append((time.monotonic(), dados))

    def esperar(self, quantidade, limite=30):
        """Waits until at least quantidade datagrams arrived (or the limit passed)."""
        fim = time.monotonic() + limite
        while len(self.datagramas) < quantidade and time.monotonic() < fim:
            time.sleep(0.05)
        return [d for _, d in self.datagramas]


_FORMA = None


def analisar_datagrama(dados):
    """The fields of one datagram of the program, or None when it does not have the
    form <6>Mmm dd HH:MM:SS DIAGNOSE[id]: "teste","indice","acao","resultado","base64" """
    import base64
    import re
    global _FORMA
    if _FORMA is None:
        _FORMA = re.compile(
            rb'^<(\d+)>([A-Z][a-z]{2} \d{2} \d{2}:\d{2}:\d{2}) DIAGNOSE\[([^\]]*)\]: '
            rb'"([^"]*)","(-?\d+)","([^"]*)","(-?\d+)","([A-Za-z0-9+/=]*)" $', re.S)
    m = _FORMA.match(dados)
    if not m:
        return None
    return {
        "prioridade": int(m.group(1)),
        "hora": m.group(2).decode(),
        "id": m.group(3).decode(),
        "teste": m.group(4).decode(),
        "indice": int(m.group(5)),
        "acao": m.group(6).decode(),
        "resultado": int(m.group(7)),
        "base64": m.group(8).decode(),
        "mensagem": base64.b64decode(m.group(8)).decode("utf-8", "replace"),
    }
