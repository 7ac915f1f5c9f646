#!/usr/bin/env python3
"""Runs the Windows program under Wine (32-bit) for the integration tests.

A model prefix is made once with wineboot; each scratch PDV gets a machine of its own,
a copy of the model whose files are hard links (Wine only rewrites the registry files,
which are copied). The PDV's registry file is imported with `wine reg import`; the
program-files folders are set where Windows keeps them, in the registry.

    wine.py MODEL_PREFIX                  makes the model prefix when it is missing
    wine.py MODEL_PREFIX PROGRAM ARGS...  runs a Windows program on a machine of its own
"""
import fcntl
import os
import shutil
import subprocess
import sys
import tempfile
import time

TEMPO_LIMITE_WINE = 120
# Seconds the machine's Wine session outlives its last program; it then ends by itself,
# so that no session stays behind a test that was stopped.
PERSISTENCIA_SESSAO = 10
SEM_SAIDA = dict(stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

CHAVE_VERSAO_ATUAL = r"HKLM\Software\Microsoft\Windows\CurrentVersion"
CHAVE_AMBIENTE = r"HKCU\Environment"


def ambiente_wine(prefixo, display=None):
    env = dict(os.environ)
    env.update({
        "WINEPREFIX": prefixo,
        "WINEARCH": "win32",
        "WINEDEBUG": "-all",
        # No Mono or Gecko installer: the program needs neither.
        "WINEDLLOVERRIDES": "mscoree,mshtml=",
    })
    # Silent runs open no window: Wine is kept from looking for a display. A machine
    # that shows a window gets its screen from the start, since a session begun without
    # one keeps Wine's null display driver.
    env.pop("DISPLAY", None)
    env.pop("WAYLAND_DISPLAY", None)
    if display:
        env["DISPLAY"] = display
    return env


def caminho_windows(caminho):
    """The path as a Windows program under Wine sees a Linux path (drive Z: is /)."""
    return "Z:" + os.path.abspath(caminho).replace("/", "\\")


def versao_wine():
    return subprocess.run(["wine", "--version"], capture_output=True, text=True, check=True,
                          timeout=60).stdout.strip()


def criar_modelo(prefixo):
    """Makes the model prefix once per Wine version (a prefix of an older Wine would be
    updated again in every copy); concurrent callers wait for the first."""
    prefixo = os.path.abspath(prefixo)  # Wine takes no relative prefix
    os.makedirs(os.path.dirname(prefixo), exist_ok=True)
    pronto = prefixo + ".pronto"
    # The model's recipe is part of its mark: a prefix made by an older recipe is made anew.
    versao = versao_wine() + " sem-dialogo-de-queda"
    with open(prefixo + ".trava", "w") as trava:
        fcntl.flock(trava, fcntl.LOCK_EX)
        if os.path.exists(pronto):
            with open(pronto) as arquivo:
                if arquivo.read() == versao:
                    return
        env = ambiente_wine(prefixo)
        if os.path.isdir(prefixo):
            # A session still running on the old prefix would take the new one's calls.
            subprocess.run(["wineserver", "-k"], env=env, timeout=60, **SEM_SAIDA)
            shutil.rmtree(prefixo, ignore_errors=True)
        subprocess.run(["wineboot", "-i"], env=env, check=True, timeout=300,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        # A program that crashes gets Wine's line and a backtrace on its error stream and
        # ends; on a screen, the crash dialog would hold it until someone closed it.
        subprocess.run(["wine", "reg", "add", r"HKCU\Software\Wine\WineDbg", "/v", "ShowCrashDialog",
                        "/t", "REG_DWORD", "/d", "0", "/f"], env=env, check=True, timeout=300, **SEM_SAIDA)
        # The registry reaches its files when the session ends.
        subprocess.run(["wineserver", "-w"], env=env, check=True, timeout=300)
        with open(pronto, "w") as arquivo:
            arquivo.write(versao)


class MaquinaWine:
    """One scratch PDV's Windows machine: a copy of the model prefix."""

    def __init__(self, modelo, pasta_prefixos):
        os.makedirs(pasta_prefixos, exist_ok=True)
        self.prefixo = tempfile.mkdtemp(prefix="pdv-", dir=pasta_prefixos)
        os.rmdir(self.prefixo)
        shutil.copytree(modelo, self.prefixo, symlinks=True, copy_function=_ligar_ou_copiar)
        self.env = ambiente_wine(os.path.abspath(self.prefixo))
        self.registro_importado = None  # (path, contents) of the imported file
        self.ajustes = {}  # registry value name -> the folder it was set to
        self.fim_ultimo_programa = None

    def iniciar_sessao(self):
        """Starts the machine's session with its system processes on /dev/null.

        Those processes outlive the program that starts them; started by a program
        whose output is captured, they would hold its pipes open, and every capture
        would wait for the session to end."""
        if self.fim_ultimo_programa is not None and \
                time.monotonic() - self.fim_ultimo_programa < PERSISTENCIA_SESSAO / 2:
            return
        subprocess.run(["wineserver", "-p%d" % PERSISTENCIA_SESSAO], env=self.env,
                       timeout=TEMPO_LIMITE_WINE, **SEM_SAIDA)
        subprocess.run(["wine", "cmd", "/c", "exit"], env=self.env, timeout=TEMPO_LIMITE_WINE,
                       **SEM_SAIDA)
        self.fim_ultimo_programa = time.monotonic()

    def usar_tela(self, display):
        """Shows this machine's windows on the X screen display (None: no screen). A
        session begun on another screen, or on none, is ended first."""
        if self.env.get("DISPLAY") == display:
            return
        subprocess.run(["wineserver", "-k"], env=self.env, timeout=60, **SEM_SAIDA)
        subprocess.run(["wineserver", "-w"], env=self.env, timeout=60, **SEM_SAIDA)
        self.env = ambiente_wine(self.env["WINEPREFIX"], display)
        self.fim_ultimo_programa = None

    def iniciar(self, comando, **opcoes):
        """Starts a Windows program of this machine and returns its process (Popen's
        options); the process is Wine's, with the program's exit code."""
        self.iniciar_sessao()
        # Its end is not watched: the next program starts the session again.
        self.fim_ultimo_programa = None
        return subprocess.Popen(["wine"] + list(comando), env=opcoes.pop("env", self.env), **opcoes)

    def encerrar_programas(self):
        """Ends every program of this machine (its session); the next one starts it again."""
        subprocess.run(["wineserver", "-k"], env=self.env, timeout=60, **SEM_SAIDA)
        subprocess.run(["wineserver", "-w"], env=self.env, timeout=60, **SEM_SAIDA)
        self.fim_ultimo_programa = None

    def executar(self, comando, **opcoes):
        """Runs a Windows program of this machine (subprocess.run's options)."""
        self.iniciar_sessao()
        try:
            return subprocess.run(["wine"] + list(comando), env=opcoes.pop("env", self.env), **opcoes)
        finally:
            self.fim_ultimo_programa = time.monotonic()

    def wine(self, *argumentos, check=True):
        return self.executar(argumentos, capture_output=True, timeout=TEMPO_LIMITE_WINE, check=check)

    def usar_registro(self, caminho):
        """Leaves HKLM holding exactly what the PDV's registry file holds (None: nothing)."""
        conteudo = None
        if caminho and os.path.exists(caminho):
            with open(caminho, "rb") as arquivo:
                conteudo = arquivo.read()
        novo = (caminho, conteudo) if conteudo is not None else None
        if novo == self.registro_importado:
            return
        if self.registro_importado:
            for chave in _chaves_do_arquivo(self.registro_importado[1]):
                self.wine("reg", "delete", chave, "/f", check=False)
        if novo:
            r = self.wine("reg", "import", caminho_windows(caminho), check=False)
            if r.returncode != 0:
                raise RuntimeError("wine reg import %s failed: %r" % (caminho, r.stdout + r.stderr))
        self.registro_importado = novo

    def usar_pastas(self, programas, programas_x86):
        """The program-files folders as a 32-bit program on this machine sees them.

        Wine builds PROGRAMFILES from the registry; PROGRAMFILES(X86) comes from the
        user's environment key, and then, as under WoW64, PROGRAMFILES follows it.
        None leaves Wine's own setting."""
        for chave, nome, valor, padrao in (
                (CHAVE_VERSAO_ATUAL, "ProgramFilesDir", programas, "C:\\Program Files"),
                (CHAVE_AMBIENTE, "ProgramFiles(x86)", programas_x86, None)):
            valor = valor if valor is not None else padrao
            if self.ajustes.get(nome, padrao) == valor:
                continue
            if valor is None:
                self.wine("reg", "delete", chave, "/v", nome, "/f", check=False)
            else:
                self.wine("reg", "add", chave, "/v", nome, "/d", valor, "/f")
            self.ajustes[nome] = valor

    def encerrar(self):
        # Wine finds a prefix's session by the folder's device and inode: a folder
        # removed while its session still runs leaves that session to the next prefix
        # given the same inode, in a test running beside this one. So the session is
        # waited out before the folder goes.
        subprocess.run(["wineserver", "-k"], env=self.env, capture_output=True, timeout=60)
        subprocess.run(["wineserver", "-w"], env=self.env, capture_output=True, timeout=60)
        shutil.rmtree(self.prefixo, ignore_errors=True)


def _ligar_ou_copiar(origem, destino):
    # Wine rewrites its registry files in place: those are the machine's own.
    if origem.endswith(".reg"):
        return shutil.copy2(origem, destino)
    try:
        os.link(origem, destino)
    except OSError:
        shutil.copy2(origem, destino)
    return destino


def _chaves_do_arquivo(conteudo):
    """The keys a registry file creates, outermost first once per branch."""
    if conteudo.startswith(b"\xff\xfe"):
        texto = conteudo[2:].decode("utf-16-le", "replace")
    else:
        texto = conteudo.decode("utf-8", "replace").lstrip("\ufeff")
    chaves = []
    for linha in texto.splitlines():
        linha = linha.strip()
        if linha.startswith("[") and linha.endswith("]") and not linha.startswith("[-"):
            chave = linha[1:-1].replace("HKEY_LOCAL_MACHINE", "HKLM", 1)
            if not any(chave.lower().startswith(c.lower() + "\\") or chave.lower() == c.lower() for c in chaves):
                chaves.append(chave)
    return chaves


def executar_programa(modelo, programa, argumentos):
    """Runs the program on a fresh machine and returns its exit code; its output goes
    to this process's own."""
    maquina = MaquinaWine(modelo, os.path.join(os.path.dirname(os.path.abspath(modelo)), "wine-maquinas"))
    try:
        r = maquina.executar([programa] + list(argumentos), capture_output=True, timeout=600)
        sys.stdout.buffer.write(r.stdout)
        sys.stderr.buffer.write(r.stderr)
        return r.returncode
    finally:
        maquina.encerrar()


if __name__ == "__main__":
    if len(sys.argv) < 2:
        print(__doc__.strip(), file=sys.stderr)
        sys.exit(2)
    if len(sys.argv) == 2:
        criar_modelo(sys.argv[1])
    else:
        sys.exit(executar_programa(sys.argv[1], sys.argv[2], sys.argv[3:]))
