"""The test PKI, made with the openssl command at test time:

    pki = gerar_pki(pasta, "127.9.8.7")

- a CA and a server certificate for the IP address (portal and update service);
- another CA with a server certificate for the same address (a peer the program
  must refuse);
- a client certificate signed by the CA, its RSA key in the traditional encrypted PEM
  form (AES-256-CBC) with a random passphrase of 9 characters.

The files the program reads (the client certificate, its key and the CA) are written
without a final line break, as the settings hold them. Returns a dict of paths plus
the passphrase ("senha", also in senha.txt).
"""
import os
import secrets
import string
import subprocess
import sys

DIAS = 30
# The authorities and servers use EC keys, quick to make; only the client's key is RSA.
CHAVE_RAPIDA = ("-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1")


def _openssl(*argumentos, pasta):
    processo = subprocess.run(["openssl"] + list(argumentos), cwd=pasta, capture_output=True, timeout=60)
    if processo.returncode != 0:
        raise RuntimeError("openssl %s: %s" % (argumentos[0], processo.stderr.decode(errors="replace")))


def _sem_quebra_final(origem, destino):
    with open(origem, "rb") as arquivo:
        texto = arquivo.read()
    with open(destino, "wb") as arquivo:
        arquivo.write(texto.rstrip(b"\r\n"))


def _ca(pasta, nome, assunto):
    _openssl("req", "-x509", *CHAVE_RAPIDA, "-nodes", "-sha256", "-days", str(DIAS),
             "-keyout", nome + ".key", "-out", nome + ".pem", "-subj", assunto,
             "-addext", "basicConstraints=critical,CA:TRUE",
             "-addext", "keyUsage=critical,keyCertSign,cRLSign", pasta=pasta)


def _assinar(pasta, ca, pedido, saida, extensoes):
    caminho_ext = os.path.join(pasta, saida + ".ext")
    with open(caminho_ext, "w") as arquivo:
        arquivo.write(extensoes)
    _openssl("x509", "-req", "-in", pedido, "-CA", ca + ".pem", "-CAkey", ca + ".key",
             "-set_serial", str(secrets.randbits(63)), "-days", str(DIAS), "-sha256",
             "-extfile", caminho_ext, "-out", saida, pasta=pasta)


def _servidor(pasta, ca, nome, ip):
    _openssl("req", "-new", *CHAVE_RAPIDA, "-nodes", "-keyout", nome + ".key",
             "-out", nome + ".csr", "-subj", "/C=BR/O=Servicos de teste/CN=" + ip, pasta=pasta)
    _assinar(pasta, ca, nome + ".csr", nome + ".pem",
             "subjectAltName=IP:%s\nextendedKeyUsage=serverAuth\nbasicConstraints=CA:FALSE\n" % ip)


def gerar_senha():
    alfabeto = string.ascii_letters + string.digits
    return "".join(secrets.choice(alfabeto) for _ in range(9))


def gerar_pki(pasta, ip):
    os.makedirs(pasta, exist_ok=True)
    senha = gerar_senha()
    _ca(pasta, "ca", "/C=BR/O=Autoridade de teste/CN=AC dos servicos de teste")
    _ca(pasta, "outra-ca", "/C=BR/O=Outra autoridade/CN=AC alheia")
    _servidor(pasta, "ca", "servidor", ip)
    _servidor(pasta, "outra-ca", "servidor-outra-ca", ip)

    # The client's key: RSA, traditional PEM, AES-256-CBC.
    _openssl("genrsa", "-aes256", "-traditional", "-passout", "pass:" + senha, "-out", "cliente-chave.pem",
             "2048", pasta=pasta)
    _openssl("req", "-new", "-key", "cliente-chave.pem", "-passin", "pass:" + senha, "-out", "cliente.csr",
             "-subj", "/C=BR/O=PDV de teste/CN=pdv-teste", pasta=pasta)
    _assinar(pasta, "ca", "cliente.csr", "cliente.pem",
             "extendedKeyUsage=clientAuth\nbasicConstraints=CA:FALSE\n")

    caminhos = {nome: os.path.join(pasta, nome) for nome in (
        "ca.pem", "servidor.pem", "servidor.key", "outra-ca.pem", "servidor-outra-ca.pem",
        "servidor-outra-ca.key", "cliente.pem", "cliente-chave.pem")}
    # What the program is given: no final line break, as in the settings.
    for origem, destino in (("ca.pem", "ca-programa.pem"), ("cliente.pem", "cliente-programa.pem"),
                            ("cliente-chave.pem", "cliente-chave-programa.pem")):
        caminhos[destino] = os.path.join(pasta, destino)
        _sem_quebra_final(caminhos[origem], caminhos[destino])
    # Other programs of the tests read the passphrase here.
    caminhos["senha.txt"] = os.path.join(pasta, "senha.txt")
    with open(caminhos["senha.txt"], "w") as arquivo:
        arquivo.write(senha)
    caminhos["senha"] = senha
    return caminhos


if __name__ == "__main__":
    if len(sys.argv) != 3:
        print("usage: pki.py FOLDER IP", file=sys.stderr)
        sys.exit(2)
    resultado = gerar_pki(sys.argv[1], sys.argv[2])
    print(resultado["senha"])
