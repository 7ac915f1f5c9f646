"""Shared by the window tests: a virtual X screen of the test's own, the real program's
window on it, screenshots read back as pixels, clicks and the close request.

Xvfb picks a free display number itself (-displayfd), so tests running side by side
never share a screen. Every wait has a time limit. With VEXDIAGNOSE_WINE the program is
the Windows one, run under Wine on the test's Windows machine, its window drawn by
Wine's Direct3D 9 over Mesa on the same kind of screen."""
import ctypes
import glob
import itertools
import os
import re
import select
import subprocess
import threading
import time

from apoio import PROGRAMA, SOB_WINE
import pdv  # tests/tools, put on the path by apoio
import wine  # tests/tools

# Under Wine the program is started by a Windows parent of the test's own, which exits
# with the program's exit code as Windows sees it (see tests/win32/esperar_programa.cpp).
ESPERAR_PROGRAMA = os.path.join(os.path.dirname(os.path.abspath(PROGRAMA)), "tests", "win32", "esperar_programa.exe")

CLASSE = "ImGui Example"
# The X window to look for: the native program names its window class; Wine names the
# X window after the program file.
CLASSE_X = "vexdiagnose.exe" if SOB_WINE else CLASSE
# The outer size the program asks for, and what the X window holds of it: without a
# window manager the native window is all client area; Wine draws the frame itself
# (borders of 4 pixels, a caption of 19), and its X window is the client area alone.
TAMANHO_EXTERNO = (810, 635)
MOLDURA = (4, 23, 4, 4) if SOB_WINE else (0, 0, 0, 0)  # left, top, right, bottom
TAMANHO_CLIENTE = (TAMANHO_EXTERNO[0] - MOLDURA[0] - MOLDURA[2], TAMANHO_EXTERNO[1] - MOLDURA[1] - MOLDURA[3])
TEMPO_LIMITE = 60  # seconds; the sanitizer build is slow to start and to draw

# The screen's colours as the window draws them (red, green, blue).
FUNDO = (114, 140, 153)
AZUL = (100, 149, 237)
AZUL_SOB_MOUSE = (70, 130, 180)
CINZA = (169, 169, 169)
PRETO = (0, 0, 0)
VERMELHO = (165, 0, 0)
VERDE = (0, 165, 0)


def precarga_do_driver():
    """LD_PRELOAD for a sanitizer build of the program: Mesa's software driver keeps a
    block in a global of its own, which the leak check finds unreachable once the
    driver has been unloaded at the window's end (a GLFW program that only clears one
    frame shows the same). Loaded at start, the driver is never unloaded, so that
    block stays reachable and the check still covers all of the program's own memory.
    None for a build without sanitizers."""
    r = subprocess.run(["ldd", PROGRAMA], capture_output=True, timeout=30)
    asan = [l.split("=>")[1].split()[0] for l in r.stdout.decode().splitlines()
            if "libasan.so" in l and "=>" in l]
    if not asan:
        return None
    # The driver of the program's own architecture, named by the runtime's folder.
    arquitetura = os.path.basename(os.path.dirname(asan[0]))
    drivers = glob.glob("/usr/lib/%s/dri/swrast_dri.so" % arquitetura)
    if not drivers:
        return None
    # The sanitizer's runtime has to come first.
    return asan[0] + " " + drivers[0]


def pasta_de_artefatos():
    # The Windows program's screenshots go beside it, apart from the native ones.
    if SOB_WINE:
        base = os.path.dirname(os.path.abspath(PROGRAMA))
    else:
        base = os.environ.get("VEXDIAGNOSE_BUILD", os.path.dirname(PROGRAMA))
    pasta = os.path.join(base, "janela")
    os.makedirs(pasta, exist_ok=True)
    return pasta


def esperar(condicao, tempo=TEMPO_LIMITE, intervalo=0.1, mensagem="condition not met"):
    """Calls condicao until it gives something true, and returns that; fails after the
    time limit."""
    fim = time.monotonic() + tempo
    while True:
        valor = condicao()
        if valor:
            return valor
        if time.monotonic() > fim:
            raise AssertionError("%s after %d s" % (mensagem, tempo))
        time.sleep(intervalo)


class TelaVirtual:
    """An Xvfb screen of the given size, ended by parar()."""

    def __init__(self, pasta, largura=1280, altura=1024):
        self.largura, self.altura = largura, altura
        leitura, escrita = os.pipe()
        self._log = open(os.path.join(pasta, "xvfb-%dx%d.log" % (largura, altura)), "wb")
        self.processo = subprocess.Popen(
            ["Xvfb", "-displayfd", str(escrita), "-screen", "0", "%dx%dx24" % (largura, altura),
             "-nolisten", "tcp", "-noreset"],
            pass_fds=(escrita,), stdin=subprocess.DEVNULL, stdout=self._log, stderr=self._log)
        os.close(escrita)
        numero = b""
        fim = time.monotonic() + 30
        try:
            while not numero.endswith(b"\n"):
                resto = fim - time.monotonic()
                if resto <= 0 or not select.select([leitura], [], [], resto)[0]:
                    raise AssertionError("Xvfb gave no display number")
                parte = os.read(leitura, 16)
                if not parte:
                    raise AssertionError("Xvfb ended before giving a display number")
                numero += parte
        except BaseException:
            self.parar()
            raise
        finally:
            os.close(leitura)
        self.display = ":" + numero.decode().strip()

    def ambiente(self):
        return {"DISPLAY": self.display, "WAYLAND_DISPLAY": None}

    def comando(self, *argumentos, tempo=30):
        env = dict(os.environ, DISPLAY=self.display)
        return subprocess.run(list(argumentos), env=env, capture_output=True, timeout=tempo)

    def captura(self, caminho):
        """A screenshot of the whole screen kept as a PNG file; returns its pixels."""
        r = self.comando("import", "-window", "root", caminho)
        if r.returncode != 0:
            raise AssertionError("import failed: %s" % r.stderr.decode(errors="replace"))
        return Imagem.de_arquivo(caminho)

    def parar(self):
        if self.processo.poll() is None:
            self.processo.terminate()
            try:
                self.processo.wait(timeout=10)
            except subprocess.TimeoutExpired:
                self.processo.kill()
                self.processo.wait(timeout=10)
        self._log.close()


class Imagem:
    def __init__(self, largura, altura, rgb):
        self.largura, self.altura, self.rgb = largura, altura, rgb

    @classmethod
    def de_arquivo(cls, caminho):
        r = subprocess.run(["convert", caminho, "-format", "%w %h", "info:"], capture_output=True, timeout=30)
        largura, altura = (int(v) for v in r.stdout.split())
        r = subprocess.run(["convert", caminho, "-depth", "8", "rgb:-"], capture_output=True, timeout=30)
        if len(r.stdout) != largura * altura * 3:
            raise AssertionError("could not read the screenshot %s" % caminho)
        return cls(largura, altura, r.stdout)

    def pixel(self, x, y):
        i = (y * self.largura + x) * 3
        return tuple(self.rgb[i:i + 3])

    def recorte(self, x0, y0, largura, altura):
        """The pixels of a rectangle (clipped to the image), as a new image."""
        x1, y1 = min(x0 + largura, self.largura), min(y0 + altura, self.altura)
        x0, y0 = max(x0, 0), max(y0, 0)
        linhas = [self.rgb[(y * self.largura + x0) * 3:(y * self.largura + x1) * 3] for y in range(y0, y1)]
        return Imagem(x1 - x0, y1 - y0, b"".join(linhas))

    def caixa(self, cor):
        """Bounding box (x0, y0, x1, y1), inclusive, of the pixels of exactly that
        colour, and their count; None when there is none."""
        alvo = bytes(cor)
        x0 = y0 = 1 << 30
        x1 = y1 = -1
        n = 0
        for y in range(self.altura):
            linha = self.rgb[y * self.largura * 3:(y + 1) * self.largura * 3]
            inicio = 0
            while True:
                i = linha.find(alvo, inicio)
                if i < 0:
                    break
                if i % 3 == 0:
                    x = i // 3
                    x0, x1, y0, y1 = min(x0, x), max(x1, x), min(y0, y), max(y1, y)
                    n += 1
                    inicio = i + 3
                else:
                    inicio = i + 1
        return None if n == 0 else (x0, y0, x1, y1, n)

    def conta(self, cor):
        c = self.caixa(cor)
        return 0 if c is None else c[4]

    def claros(self):
        """How many pixels are light, as drawn text is on the dark window."""
        return sum(1 for i in range(0, len(self.rgb), 3)
                   if self.rgb[i] > 200 and self.rgb[i + 1] > 200 and self.rgb[i + 2] > 200)


# The window's text is the UI library's default font: every glyph 7 pixels wide on
# lines 13 pixels apart, drawn in opaque white with no smoothing, and no two printable
# Latin-1 letters drawn alike. A glyph never touches its line's top row; a descender
# takes the next line's top row.
LARGURA_LETRA = 7
ALTURA_LINHA = 13


def letras(imagem, x, y, quantidade):
    """The glyphs of the text line whose top left corner is (x, y), as bitmaps of their
    light pixels; a blank is None."""
    saida = []
    for n in range(quantidade):
        x0 = x + n * LARGURA_LETRA
        bits = tuple(sum(imagem.pixel(x0 + i, y + j)) > 3 * 128
                     for j in range(1, ALTURA_LINHA + 1) for i in range(LARGURA_LETRA))
        saida.append(bits if any(bits) else None)
    return saida


def linhas_de_texto(imagem, x, y, linhas, quantidade):
    """The glyphs of lines under one another from (x, y), each without its trailing blanks."""
    saida = []
    for n in range(linhas):
        lidas = letras(imagem, x, y + n * ALTURA_LINHA, quantidade)
        while lidas and lidas[-1] is None:
            lidas.pop()
        saida.append(lidas)
    return saida


def _forma(simbolos):
    """Where each symbol first appeared: two texts of the same form differ only by
    renaming their letters; a blank stays a blank."""
    primeira = {}
    return [None if s is None else primeira.setdefault(s, i) for i, s in enumerate(simbolos)]


def texto_confere(*trechos):
    """None when the drawn lines show the texts; otherwise what differs. Each trecho is
    (lines of linhas_de_texto, the text they should show) or (..., False) when the
    lines may show only the text's beginning (the rest scrolled away). The lines are
    read by their form, all trechos together: one glyph for each letter wherever it
    appears, a different one for each different letter, blanks where the texts have
    spaces; so a text of the same length with other letters does not pass. A wrap
    eats the space it falls on, or none when it breaks after punctuation."""
    quebras = [max(len(t[0]) - 1, 0) for t in trechos]
    for juntas in itertools.product((True, False), repeat=sum(quebras)):
        juntas = iter(juntas)
        desenho, alvo = [], []
        for n, trecho in enumerate(trechos):
            linhas, esperado = trecho[0], trecho[1]
            inteiro = trecho[2] if len(trecho) > 2 else True
            lidas = list(linhas[0]) if linhas else []
            for linha in linhas[1:]:
                if next(juntas):
                    lidas.append(None)
                lidas.extend(linha)
            letras_esperadas = [None if c == " " else c for c in esperado]
            if not inteiro:
                letras_esperadas = letras_esperadas[:len(lidas)]
            separador = ("trecho", n)
            desenho += lidas + [separador]
            alvo += letras_esperadas + [separador]
        if len(desenho) == len(alvo) and _forma(desenho) == _forma(alvo):
            return None
    return "the lines drawn (%s glyphs) do not show %r" % (
        [[len(l) for l in t[0]] for t in trechos], [t[1] for t in trechos])


class SaidaRetida:
    """The program's standard output as a pipe that the test drains, and can stop
    draining and fill up: the next line the program prints then blocks the thread
    that prints it, until soltar()."""

    def __init__(self):
        self.leitura, self.escrita = os.pipe()
        self._parar = threading.Event()
        self._retida = threading.Event()
        self._fim = threading.Event()
        self.texto = bytearray()
        self._thread = threading.Thread(target=self._drenar, daemon=True)
        self._thread.start()

    def _drenar(self):
        while not self._fim.is_set():
            if self._retida.is_set():
                time.sleep(0.02)
                continue
            if select.select([self.leitura], [], [], 0.05)[0]:
                parte = os.read(self.leitura, 65536)
                if not parte:
                    return
                self.texto += parte

    def reter(self):
        self._retida.set()
        time.sleep(0.1)  # let a read under way finish
        # A description of its own, so that non-blocking writes here leave the
        # program's writes blocking.
        cheio = os.open("/proc/self/fd/%d" % self.escrita, os.O_WRONLY | os.O_NONBLOCK)
        try:
            while True:
                try:
                    os.write(cheio, b"\0" * 4096)
                except BlockingIOError:
                    try:
                        while True:
                            os.write(cheio, b"\0")
                    except BlockingIOError:
                        break
        finally:
            os.close(cheio)

    def soltar(self):
        self._retida.clear()

    def fechar(self):
        self._fim.set()
        self._thread.join(timeout=10)
        for fd in (self.leitura, self.escrita):
            try:
                os.close(fd)
            except OSError:
                pass

    def linhas(self):
        return bytes(self.texto).replace(b"\0", b"").decode("utf-8", errors="replace").splitlines()


class Janela:
    """The real program started on a virtual screen, and its window. Under Wine,
    teste is the TesteComPasta whose Windows machine runs it (argv0 is then the
    program's own path: Wine builds the command line)."""

    def __init__(self, tela, pasta, ambiente=None, reter_saida=False, argv0=None, teste=None):
        self.tela, self.pasta = tela, pasta
        os.makedirs(os.path.join(pasta, "logs"), exist_ok=True)
        if SOB_WINE:
            # The machine's session is begun on this screen before anything else runs.
            teste.maquina.usar_tela(tela.display)
            env = teste._preparar_wine(dict(ambiente or {}))
        else:
            env = dict(os.environ)
            precarga = precarga_do_driver()
            if precarga:
                env["LD_PRELOAD"] = precarga
            pdv.aplicar_ambiente(env, tela.ambiente())
            pdv.aplicar_ambiente(env, ambiente)
        # One rasterizer thread: the loop draws flat out where no vertical sync paces it,
        # and the suite shares the machine.
        env["LP_NUM_THREADS"] = "1"
        self.saida = SaidaRetida() if reter_saida else None
        self._arquivo_saida = None if reter_saida else open(os.path.join(pasta, "saida.txt"), "wb")
        self._erros = open(os.path.join(pasta, "erros.txt"), "wb")
        saidas = dict(cwd=pasta, env=env, stdin=subprocess.DEVNULL,
                      stdout=self.saida.escrita if reter_saida else self._arquivo_saida, stderr=self._erros)
        self._maquina = teste.maquina if SOB_WINE else None
        if SOB_WINE:
            self.processo = teste.maquina.iniciar([ESPERAR_PROGRAMA, wine.caminho_windows(PROGRAMA)], **saidas)
        else:
            self.processo = subprocess.Popen([argv0 or PROGRAMA], executable=PROGRAMA, **saidas)
        try:
            self.id = esperar(self._procurar, mensagem="no window of class %r" % CLASSE_X)
        except BaseException:
            self.encerrar()
            raise

    def queda(self):
        """Wine's line of a crash of the program ("wine: Unhandled page fault on ...")
        when its error stream has one, else None."""
        try:
            texto = self.erros()
        except OSError:
            return None
        m = re.search(r"^wine: Unhandled .*$", texto, re.M)
        return m.group(0).rstrip("\r") if m else None

    def _sem_queda(self):
        """Fails at once, with Wine's line, when the program crashed: a crash is no
        reason to wait out a time limit."""
        linha = self.queda()
        if linha:
            raise AssertionError("the program crashed: %s" % linha)

    def _procurar(self):
        self._sem_queda()
        if self.processo.poll() is not None:
            raise AssertionError("the program ended (code %s) before opening its window" % self.processo.returncode)
        r = self.tela.comando("xdotool", "search", "--onlyvisible", "--class", CLASSE_X)
        ids = r.stdout.split()
        return int(ids[0]) if r.returncode == 0 and ids else None

    def geometria(self):
        """(x, y, width, height) of the window on the screen."""
        r = self.tela.comando("xdotool", "getwindowgeometry", "--shell", str(self.id))
        valores = dict(linha.split("=", 1) for linha in r.stdout.decode().split())
        if r.returncode != 0 or "X" not in valores:
            self._sem_queda()
            raise AssertionError("the window is gone (program %s)" % (
                "running" if self.processo.poll() is None else "ended with %s" % self.processo.returncode))
        return int(valores["X"]), int(valores["Y"]), int(valores["WIDTH"]), int(valores["HEIGHT"])

    def titulo(self):
        return self.tela.comando("xdotool", "getwindowname", str(self.id)).stdout.decode().strip()

    def captura(self, nome, recortada=False):
        """The window's pixels (a screenshot of the screen, cut to the window); the
        screenshot stays in the build folder, and with recortada the window alone
        beside it too, as NOME-janela.png (a picture for the documentation)."""
        x, y, largura, altura = self.geometria()
        caminho = os.path.join(pasta_de_artefatos(), nome + ".png")
        imagem = self.tela.captura(caminho)
        if recortada:
            r = subprocess.run(["convert", caminho, "-crop", "%dx%d+%d+%d" % (largura, altura, x, y), "+repage",
                                os.path.join(pasta_de_artefatos(), nome + "-janela.png")],
                               capture_output=True, timeout=30)
            if r.returncode != 0:
                raise AssertionError("convert failed: %s" % r.stderr.decode(errors="replace"))
        return imagem.recorte(x, y, largura, altura)

    def esperar_captura(self, nome, condicao, mensagem, recortada=False):
        """Screenshots until one satisfies condicao; returns that one."""
        ultima = []

        def tentar():
            self._sem_queda()
            imagem = self.captura(nome, recortada)
            ultima[:] = [imagem]
            return imagem if condicao(imagem) else None
        return esperar(tentar, intervalo=0.2, mensagem=mensagem)

    def esperar_captura_estavel(self, nome, condicao, mensagem, recortada=False, quantas=3):
        """Screenshots until quantas in a row, half a second apart, are the same and
        satisfy condicao: a frame that has settled. (The first frame after a run still
        lays the table out with the widths of the frames before, which drew only its
        header, and a busy machine can take longer than a screenshot's interval to draw
        the next.)"""
        iguais = []

        def tentar():
            self._sem_queda()
            imagem = self.captura(nome, recortada)
            if iguais and iguais[-1].rgb != imagem.rgb:
                iguais.clear()
            iguais.append(imagem)
            return imagem if len(iguais) >= quantas and condicao(imagem) else None
        return esperar(tentar, intervalo=0.5, mensagem=mensagem)

    def apontar(self, x, y):
        """Moves the pointer to a point of the window."""
        r = self.tela.comando("xdotool", "mousemove", "--window", str(self.id), str(x), str(y))
        if r.returncode != 0:
            raise AssertionError("xdotool mousemove failed")

    def clicar(self, x, y, segurar=None, saindo=False):
        """Presses and releases the left button at a point of the window. The pointer
        stays there: take it away (afastar) once the click has shown its effect, since
        a frame that sees the press only after the pointer has left sees no click.
        segurar: None, xdotool's own click; 0, the release right behind the press, both
        between two frames, as a tap on a touch screen comes; seconds, the button held
        down that long, across many frames. saindo: the pointer moves on right behind the
        release, before the next frame (a hand that lifts and moves on): "botao" off the
        button, within the window; "janela" off the window."""
        self.apontar(x, y)
        time.sleep(0.3)  # a few frames see the pointer there first
        if segurar is None:
            passos = ["click", "1"]
        elif segurar == 0:
            passos = ["mousedown", "1", "mouseup", "1"]
        else:
            passos = ["mousedown", "1", "sleep", str(segurar), "mouseup", "1"]
        if saindo == "janela":
            # The screen's corner is off the centred window.
            passos += ["mousemove", "0", "0"]
        elif saindo:
            # The strip below the table: off the button, inside the window.
            passos += ["mousemove", "--window", str(self.id), "400", "603"]
        r = self.tela.comando("xdotool", *passos)
        if r.returncode != 0:
            raise AssertionError("xdotool %s failed" % " ".join(passos))

    def afastar(self):
        """Takes the pointer to the strip below the main window, so that nothing stays
        hovered."""
        self.apontar(400, 603)

    def mudar_tamanho(self, largura, altura):
        self.tela.comando("xdotool", "windowsize", str(self.id), str(largura), str(altura))

    def fechar(self):
        """Asks the window to close, as the title bar's close button does."""
        pedir_fechamento(self.tela.display, self.id)

    def esperar_fim(self, tempo=TEMPO_LIMITE):
        """The program's exit code once it ends; a crash fails at once with Wine's line."""
        try:
            fim = time.monotonic() + tempo
            while self.processo.poll() is None:
                self._sem_queda()
                if time.monotonic() > fim:
                    raise subprocess.TimeoutExpired(self.processo.args, tempo)
                time.sleep(0.1)
            self._sem_queda()
            return self.processo.returncode
        finally:
            self._fechar_arquivos()

    def erros(self):
        with open(os.path.join(self.pasta, "erros.txt"), "rb") as arquivo:
            return arquivo.read().decode("utf-8", errors="replace")

    def resets(self):
        """The device resets the Windows program has told so far (it tells them with
        VEXDIAGNOSE_CONTAR_RESETS=1), each as (count, back-buffer width, height)."""
        saida = []
        for linha in self.erros().splitlines():
            m = re.match(r"resets do dispositivo: (\d+) \((\d+) x (\d+)\)\r?$", linha)
            if m:
                saida.append(tuple(int(v) for v in m.groups()))
        return saida

    def _fechar_arquivos(self):
        if self.saida:
            self.saida.soltar()
            self.saida.fechar()
            self.saida_final = self.saida.linhas()
            self.saida = None
        for arquivo in (self._arquivo_saida, self._erros):
            if arquivo and not arquivo.closed:
                arquivo.close()

    def encerrar(self):
        if self.processo.poll() is None:
            if self._maquina:
                # The program is a child of the Windows parent: the machine's session goes,
                # and every program of it.
                self._maquina.encerrar_programas()
            self.processo.kill()
            self.processo.wait(timeout=10)
        self._fechar_arquivos()


class _XClientMessageEvent(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                ("format", ctypes.c_int), ("l", ctypes.c_long * 5)]


class _XEvent(ctypes.Union):
    _fields_ = [("xclient", _XClientMessageEvent), ("preenchimento", ctypes.c_long * 24)]


def pedir_fechamento(display, janela):
    """Sends the window the window manager's close request (WM_DELETE_WINDOW), which a
    screen without a window manager has no other way to deliver."""
    x11 = ctypes.CDLL("libX11.so.6")
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XInternAtom.restype = ctypes.c_ulong
    x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    x11.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long,
                               ctypes.POINTER(_XEvent)]
    x11.XFlush.argtypes = [ctypes.c_void_p]
    x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
    conexao = x11.XOpenDisplay(display.encode())
    if not conexao:
        raise AssertionError("cannot open display %s" % display)
    try:
        evento = _XEvent()
        evento.xclient.type = 33  # ClientMessage
        evento.xclient.window = janela
        evento.xclient.message_type = x11.XInternAtom(conexao, b"WM_PROTOCOLS", 0)
        evento.xclient.format = 32
        evento.xclient.l[0] = x11.XInternAtom(conexao, b"WM_DELETE_WINDOW", 0)
        evento.xclient.l[1] = 0  # CurrentTime
        x11.XSendEvent(conexao, janela, 0, 0, ctypes.byref(evento))
        x11.XFlush(conexao)
    finally:
        x11.XCloseDisplay(conexao)

