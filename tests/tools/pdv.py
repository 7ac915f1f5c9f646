"""Scratch PDV maker: the client's registry values in a `.reg` file and its
program-files tree, as a machine with the client installed would have them.

    ambiente = criar_pdv(pasta)                       # everything present
    ambiente = criar_pdv(pasta, valores={"stt": "ativo"}, ausentes=["id"])

The returned dict holds the environment variables that point the program at the PDV
(VEXDIAGNOSE_REGISTRY, PROGRAMFILES, PROGRAMFILES(X86)); pass it to the program.
"""
import os

CHAVE_64 = r"SOFTWARE\WOW6432Node\Norvane\DEZAVEVUZ"
CHAVE_32 = r"SOFTWARE\Norvane\DEZAVEVUZ"

ARQUIVOS_DO_CLIENTE = [
    "libcurl.dll", "libcrypto-1_1.dll", "libssl-1_1.dll", "libzstd.dll", "msvcr120.dll",
    "msvcr110.dll", "msvcr100.dll", "vexctrser.exe", "vexsobre.exe", "dezavevuz.exe", "7za.exe",
]

VALORES_PRESENCA = [
    "port", "code", "id", "v_stt", "v_cnf", "file_cnf", "url_cnf", "key", "v_sw", "update_tm",
    "debug", "ts_stt", "file_sw", "psk_keys",
]

ID_PADRAO = "123456"


def valores_padrao(id_tls=ID_PADRAO):
    """The client's values on a healthy PDV: texts, numbers (DWORD) and one binary."""
    return {
        "port": 443,                      # DWORD
        "code": "PDV-0001",
        "id": id_tls,
        "v_stt": "1.2.0",
        "v_cnf": "7",
        "file_cnf": "crypto.txt",
        "url_cnf": "https://config.example.invalid/cfg",
        "key": b"\x01\x02\x03\x04",        # REG_BINARY
        "v_sw": "3.4.1",
        "update_tm": 3600,
        "debug": 0,                       # a DWORD 0 reads as "" and is still present
        "ts_stt": "2024-05-17 08:03:11",
        "file_sw": "dezavevuz.exe",
        "psk_keys": "1/2/3",
        "stt": "Ativo",
    }


def _texto_reg(texto):
    return '"' + texto.replace("\\", "\\\\").replace('"', '\\"') + '"'


def linhas_reg(valores):
    """The value lines of a `.reg` file for a dict of name -> str | int | bytes."""
    linhas = []
    for nome, valor in valores.items():
        if isinstance(valor, bool):
            raise TypeError(nome)
        if isinstance(valor, int):
            dado = "dword:%08x" % valor
        elif isinstance(valor, (bytes, bytearray)):
            dado = "hex:" + ",".join("%02x" % b for b in valor)
        else:
            dado = _texto_reg(valor)
        linhas.append(_texto_reg(nome) + "=" + dado)
    return linhas


def escrever_reg(caminho, chaves, versao=5):
    """Writes a registry export: chaves maps a key path under HKEY_LOCAL_MACHINE to
    its values. Version 5 is UTF-16LE with a byte-order mark, version 4 is REGEDIT4
    in Windows-1252; both with CR LF line ends, as `reg export` writes them."""
    linhas = ["Windows Registry Editor Version 5.00" if versao == 5 else "REGEDIT4", ""]
    for chave, valores in chaves.items():
        linhas.append("[HKEY_LOCAL_MACHINE\\%s]" % chave)
        linhas.extend(linhas_reg(valores))
        linhas.append("")
    texto = "\r\n".join(linhas) + "\r\n"
    with open(caminho, "wb") as arquivo:
        if versao == 5:
            arquivo.write(b"\xff\xfe" + texto.encode("utf-16-le"))
        else:
            arquivo.write(texto.encode("cp1252"))


def criar_pdv(pasta, id_tls=ID_PADRAO, valores=None, ausentes=(), arquivos=None, sem_chave=False,
              sem_pasta=False, chave=CHAVE_64, programas_x86=True, versao_reg=5):
    """Makes a scratch PDV in pasta and returns the environment that points at it.

    valores: values that replace or add to the healthy ones; ausentes: names left out;
    arquivos: the program files present (default all eleven); sem_chave: no client key
    at all; sem_pasta: no installation folder; chave: the key path (64-bit view by
    default); programas_x86: the folder sits under PROGRAMFILES(X86), as on 64-bit
    Windows, otherwise under PROGRAMFILES with PROGRAMFILES(X86) unset, as on 32-bit.
    """
    todos = valores_padrao(id_tls)
    todos.update(valores or {})
    for nome in ausentes:
        todos.pop(nome, None)
    registro = os.path.join(pasta, "pdv.reg")
    escrever_reg(registro, {} if sem_chave else {chave: todos}, versao=versao_reg)

    programas = os.path.join(pasta, "Arquivos de Programas")
    instalacao = pasta_instalacao(programas)
    if not sem_pasta:
        os.makedirs(instalacao, exist_ok=True)
        for nome in ARQUIVOS_DO_CLIENTE if arquivos is None else arquivos:
            with open(os.path.join(instalacao, nome), "wb") as arquivo:
                arquivo.write(b"MZ")
    ambiente = {"VEXDIAGNOSE_REGISTRY": registro}
    if programas_x86:
        ambiente["PROGRAMFILES(X86)"] = programas
        ambiente["PROGRAMFILES"] = os.path.join(pasta, "Program Files 64")
    else:
        ambiente["PROGRAMFILES"] = programas
        ambiente["PROGRAMFILES(X86)"] = None
    return ambiente


def pasta_instalacao(programas):
    return os.path.join(programas, "Norvane", "DEZAVEVUZ")


def caminho_windows(programas, nome):
    """The path of a client file as the program composes it (backslashes after the
    program-files folder)."""
    return programas + "\\Norvane\\DEZAVEVUZ\\" + nome


def aplicar_ambiente(env, ambiente, forma=None):
    """Applies an environment of this module's kind to env (a dict, changed in place
    and returned): a None value unsets its variable; forma, when given, turns each
    value into the form the program under test expects."""
    for nome, valor in (ambiente or {}).items():
        if valor is None:
            env.pop(nome, None)
        else:
            env[nome] = forma(valor) if forma else valor
    return env
