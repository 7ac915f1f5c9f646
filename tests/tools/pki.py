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

The CA's validity starts when it is made: a clock set before today (2019) finds the
CA itself, and every certificate it signed, not yet valid.

    extras = gerar_pki_extra(pasta)    # after gerar_pki, in the same folder

adds the certificates of the field's breakages (see gerar_pki_extra).
"""
import datetime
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


# ----- the field's breakages

# openssl ca: the only way in this openssl (3.0) to give a certificate a start date in
# the past or the future. Its database lives in the PKI folder.
_CONFIG_CA = """[ ca ]
default_ca = ca_teste
[ ca_teste ]
database = ca-banco/index.txt
new_certs_dir = ca-banco
serial = ca-banco/serial
default_md = sha256
policy = politica
unique_subject = no
email_in_dn = no
[ politica ]
countryName = optional
organizationName = optional
commonName = supplied
"""


def _data_asn1(instante):
    return instante.strftime("%Y%m%d%H%M%SZ")


def _assinar_com_datas(pasta, ca, pedido, saida, extensoes, inicio, fim):
    banco = os.path.join(pasta, "ca-banco")
    if not os.path.isdir(banco):
        os.makedirs(banco)
        open(os.path.join(banco, "index.txt"), "w").close()
        with open(os.path.join(pasta, "ca-banco.cnf"), "w") as arquivo:
            arquivo.write(_CONFIG_CA)
    with open(os.path.join(banco, "serial"), "w") as arquivo:
        arquivo.write("%016X\n" % secrets.randbits(63))
    caminho_ext = os.path.join(pasta, saida + ".ext")
    with open(caminho_ext, "w") as arquivo:
        arquivo.write(extensoes)
    _openssl("ca", "-batch", "-notext", "-preserveDN", "-config", "ca-banco.cnf", "-cert", ca + ".pem",
             "-keyfile", ca + ".key", "-in", pedido, "-out", saida, "-extfile", caminho_ext,
             "-startdate", _data_asn1(inicio), "-enddate", _data_asn1(fim), pasta=pasta)


def _pedido_servidor(pasta, nome, ips):
    _openssl("req", "-new", *CHAVE_RAPIDA, "-nodes", "-keyout", nome + ".key",
             "-out", nome + ".csr", "-subj", "/C=BR/O=Servicos de teste/CN=" + ips[0], pasta=pasta)
    return ("subjectAltName=%s\nextendedKeyUsage=serverAuth\nbasicConstraints=CA:FALSE\n"
            % ",".join("IP:" + ip for ip in ips))


def _ip_do_servidor(pasta):
    processo = subprocess.run(["openssl", "x509", "-in", "servidor.pem", "-noout", "-ext", "subjectAltName"],
                              cwd=pasta, capture_output=True, text=True, timeout=60)
    for parte in processo.stdout.replace(",", "\n").split("\n"):
        parte = parte.strip()
        if parte.startswith("IP Address:"):
            return parte[len("IP Address:"):]
    raise RuntimeError("servidor.pem names no IP address")


def emitir_servidor(pasta, nome, ips, ca="ca", inicio=None, fim=None):
    """A server certificate nome.pem (key nome.key) for the IP addresses ips, signed
    by ca (a CA of the folder: "ca", "outra-ca", "intermediaria"...), valid from
    inicio to fim (aware datetimes; by default from now for 30 days). For a peer on
    an address of its own that the program must trust. Returns the two paths."""
    extensoes = _pedido_servidor(pasta, nome, list(ips))
    if inicio is None and fim is None:
        _assinar(pasta, ca, nome + ".csr", nome + ".pem", extensoes)
    else:
        agora = datetime.datetime.now(datetime.timezone.utc).replace(microsecond=0)
        _assinar_com_datas(pasta, ca, nome + ".csr", nome + ".pem", extensoes, inicio or agora,
                           fim or agora + datetime.timedelta(days=DIAS))
    return {nome + ".pem": os.path.join(pasta, nome + ".pem"), nome + ".key": os.path.join(pasta, nome + ".key")}


def gerar_pki_extra(pasta, ip=None, outros_ips=()):
    """Adds to a folder made by gerar_pki (its address, unless ip is given; the new
    server certificates also name outros_ips, for peers on other addresses):

    - raiz.pem, a root CA, and intermediaria.pem, a CA it signed;
      servidor-intermediaria.pem/.key, a server certificate the intermediate signed, and
      servidor-intermediaria-cadeia.pem, the same followed by the intermediate (what a
      server that sends its chain presents); raiz-programa.pem for the settings;
    - servidor-expirado.pem/.key (ended 30 days ago) and servidor-futuro.pem/.key
      (starts in 30 days), both from the CA the program trusts;
    - cliente-outra-ca.pem, the client's key certified by the other CA, and
      cliente-expirado.pem, certified by the right CA but ended 30 days ago; both with
      a -programa.pem twin without the final line break, for the settings (the key
      stays cliente-chave-programa.pem).

    Returns the dict of their paths."""
    ips = [ip or _ip_do_servidor(pasta)] + list(outros_ips)
    agora = datetime.datetime.now(datetime.timezone.utc).replace(microsecond=0)
    dia = datetime.timedelta(days=1)

    _ca(pasta, "raiz", "/C=BR/O=Autoridade raiz de teste/CN=AC raiz")
    _openssl("req", "-new", *CHAVE_RAPIDA, "-nodes", "-keyout", "intermediaria.key", "-out", "intermediaria.csr",
             "-subj", "/C=BR/O=Autoridade raiz de teste/CN=AC intermediaria", pasta=pasta)
    _assinar(pasta, "raiz", "intermediaria.csr", "intermediaria.pem",
             "basicConstraints=critical,CA:TRUE,pathlen:0\nkeyUsage=critical,keyCertSign,cRLSign\n")
    emitir_servidor(pasta, "servidor-intermediaria", ips, ca="intermediaria")
    with open(os.path.join(pasta, "servidor-intermediaria-cadeia.pem"), "wb") as cadeia:
        for nome in ("servidor-intermediaria.pem", "intermediaria.pem"):
            with open(os.path.join(pasta, nome), "rb") as arquivo:
                cadeia.write(arquivo.read())

    emitir_servidor(pasta, "servidor-expirado", ips, inicio=agora - 60 * dia, fim=agora - 30 * dia)
    emitir_servidor(pasta, "servidor-futuro", ips, inicio=agora + 30 * dia, fim=agora + 60 * dia)

    do_cliente = "extendedKeyUsage=clientAuth\nbasicConstraints=CA:FALSE\n"
    _assinar(pasta, "outra-ca", "cliente.csr", "cliente-outra-ca.pem", do_cliente)
    _assinar_com_datas(pasta, "ca", "cliente.csr", "cliente-expirado.pem", do_cliente,
                       agora - 60 * dia, agora - 30 * dia)

    caminhos = {nome: os.path.join(pasta, nome) for nome in (
        "raiz.pem", "intermediaria.pem", "servidor-intermediaria.pem", "servidor-intermediaria.key",
        "servidor-intermediaria-cadeia.pem", "servidor-expirado.pem", "servidor-expirado.key",
        "servidor-futuro.pem", "servidor-futuro.key", "cliente-outra-ca.pem", "cliente-expirado.pem")}
    for origem, destino in (("raiz.pem", "raiz-programa.pem"), ("cliente-outra-ca.pem", "cliente-outra-ca-programa.pem"),
                            ("cliente-expirado.pem", "cliente-expirado-programa.pem")):
        caminhos[destino] = os.path.join(pasta, destino)
        _sem_quebra_final(caminhos[origem], caminhos[destino])
    return caminhos


if __name__ == "__main__":
    if len(sys.argv) != 3:
        print("usage: pki.py FOLDER IP", file=sys.stderr)
        sys.exit(2)
    resultado = gerar_pki(sys.argv[1], sys.argv[2])
    print(resultado["senha"])
