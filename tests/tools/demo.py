#!/usr/bin/env python3
"""The demo: a PDV in a scratch folder with the maker's services played on loopback,
a silent run of the program on it, and a readable summary of what the collector
received. With a display (and without --sem-janela) it then opens the window on
the same PDV, so the user can press the button.

    demo.py --programa build/vexdiagnose [--pasta DIR] [--sem-janela]

The PDV: its registry values, the program-files tree, a "crypto.txt" for the demo id
with two servers, an output log and a "dump.log" dated relative to now; the second
server connects poorly, so one check fails. A diag log left by an earlier interactive
run is there too, so the silent run packs the support bundle.
Ctrl-C or the end stops everything the demo started.
"""
import argparse
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time

AQUI = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, AQUI)

import coletor  # noqa: E402
import embaralhador  # noqa: E402
import log_cliente  # noqa: E402
import pdv  # noqa: E402
import servicos  # noqa: E402

ID_DEMO = "314159"
SERVIDORES = ["srv1.vexdemo.com.br:443", "srv2.vexdemo.com.br:443"]
SERVIDOR_RUIM = SERVIDORES[1]

# The user message of a failed check, by check index (the program's own table).
MENSAGENS_DE_FALHA = {
    0: "",
    1: "Falha na validação do ambiente TLS.",
    2: "Erro ao conectar com o webservice. Favor verificar liberações de firewall ou proxy.",
    3: "Os arquivos de configuração não estão íntegros. Verifique se um proxy, firewall ou antivírus "
       "não alterou o arquivo.",
    4: "Baixas taxas de conexão com os servidores. Favor verificar liberações de firewall ou proxy.",
    5: "Um antivírus pode ter bloqueado ou alterado as informações do request.",
    6: "Baixas taxas de troca com os servidores. Favor verificar liberações de firewall ou proxy.",
}


def linhas_de_saida():
    """The client's output log: a steady first server, a second one that mostly
    fails to connect, and sends that all went out whole."""
    linhas = []
    for minuto in range(360, 0, -3):  # the last six hours, every three minutes
        segundos = minuto * 60
        linhas.append((segundos + 20, "s_connect: connected " + SERVIDORES[0]))
        if minuto % 30 == 0:
            linhas.append((segundos + 10, "s_connect: connected " + SERVIDOR_RUIM))
        else:
            linhas.append((segundos + 10, "s_connect: " + SERVIDOR_RUIM + " falhou: tempo esgotado"))
        linhas.append((segundos, "SSL_write: 4096 bytes sent to socket, sent to TLS, 0 byte(s) pendentes"))
    return linhas


def linhas_de_dump():
    return [(segundos, "dump: fila de envio com %d itens" % (segundos % 7)) for segundos in range(7200, 0, -300)]


def montar_pdv(pasta, endereco, pki):
    """The PDV and the settings; returns the environment for the program."""
    psk = embaralhador.embaralhar(embaralhador.chave_psk("pdv-demo"), ID_DEMO)
    ambiente = pdv.criar_pdv(pasta, id_tls=ID_DEMO, valores={"psk_keys": psk})
    instalacao = pdv.pasta_instalacao(ambiente["PROGRAMFILES(X86)"])
    embaralhador.escrever_crypto(instalacao, embaralhador.configuracao(SERVIDORES, saida="output.log"), ID_DEMO)
    cabecalho = "inicio do log do cliente"
    log_cliente.escrever_log(os.path.join(instalacao, "output.log"), linhas_de_saida(), cabecalho=cabecalho)
    log_cliente.escrever_log(os.path.join(instalacao, "dump.log"), linhas_de_dump(), forma="dump",
                             cabecalho=cabecalho, fim="\r\n")
    os.makedirs(os.path.join(pasta, "logs"), exist_ok=True)
    with open(os.path.join(pasta, "logs", "vexdiagnose.diag"), "w", encoding="utf-8") as arquivo:
        arquivo.write(time.strftime("%b %d %H:%M:%S") + " # TEST[srv_tls   ] NUMBER[4] ACTION[8h             ] "
                      "RESULT[ 20 ] MESSAGE[INVALID  " + SERVIDOR_RUIM + " . ] (execucao interativa anterior)\n")
    import json
    configuracao = os.path.join(pasta, "vexdiagnose.json")
    with open(configuracao, "w", encoding="utf-8") as arquivo:
        json.dump(servicos.configuracoes_para(endereco, pki), arquivo, indent=2)
    ambiente["VEXDIAGNOSE_CONFIG"] = configuracao
    for nome in ("http_proxy", "https_proxy", "HTTPS_PROXY", "ALL_PROXY", "all_proxy", "VEXDIAGNOSE_SENHA_CHAVE"):
        ambiente[nome] = None
    return ambiente


def ambiente_do_processo(ambiente):
    return pdv.aplicar_ambiente(dict(os.environ), ambiente)


def veredictos(main_log):
    """(check, action, passed, cause) for each check in the order of the main log: a
    failed check logs its user message and its likely cause right before its closing
    line."""
    saida = []
    anterior = causa = None
    for linha in main_log.splitlines():
        mensagem = linha.split(" # ", 1)[1] if " # " in linha else linha
        if mensagem.startswith("Causa provável ("):
            causa = mensagem
            continue
        m = re.match(r"FINALIZANDO TESTE: (\S+)  ACTION: (\S*)$", mensagem)
        if m:
            indice = ["chk_syslog", "chk_tls", "chk_ws", "chk_cfg", "srv_tls", "upd_tls", "srv_end"].index(m.group(1))
            passou = anterior != MENSAGENS_DE_FALHA[indice]
            saida.append((m.group(1), m.group(2), passou, None if passou else causa))
            causa = None
        anterior = mensagem
    return saida


def resumo(datagramas, main_log):
    """The summary lines, and (checks, failed) for the caller."""
    campos = [coletor.analisar_datagrama(d) for d in datagramas]
    restantes = veredictos(main_log)
    linhas = ["  %-11s %-15s %6s  %-7s %s" % ("check", "action", "result", "verdict", "message")]
    checks, falhos = [], []
    for c in campos:
        if c is None:
            linhas.append("  (a datagram out of form)")
            continue
        if c["acao"] == "silent_test":
            veredicto = "test"
        elif c["teste"] == "tst_end":
            veredicto = "end"
        else:
            passou = causa = None
            if restantes and restantes[0][:2] == (c["teste"], c["acao"]):
                _, _, passou, causa = restantes.pop(0)
            veredicto = "?" if passou is None else ("passed" if passou else "FAILED")
            checks.append((c["teste"], c["acao"]))
            if passou is False:
                falhos.append((c["teste"], c["acao"], c["mensagem"], causa))
        mensagem = c["mensagem"].replace("\n", " ")
        if len(mensagem) > 90:
            mensagem = mensagem[:87] + "..."
        linhas.append("  %-11s %-15s %6d  %-7s %s" % (c["teste"], c["acao"], c["resultado"], veredicto,
                                                        mensagem or "(empty)"))
    return linhas, checks, falhos


def main(argv):
    analisador = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    analisador.add_argument("--programa", required=True)
    analisador.add_argument("--pasta")
    analisador.add_argument("--sem-janela", action="store_true")
    opcoes = analisador.parse_args(argv[1:])
    programa = os.path.abspath(opcoes.programa)
    pasta = opcoes.pasta or tempfile.mkdtemp(prefix="vexdiagnose-demo-")
    os.makedirs(pasta, exist_ok=True)
    filhos = []
    s = None

    def parar(*_):
        raise KeyboardInterrupt

    signal.signal(signal.SIGTERM, parar)
    try:
        s = servicos.Servicos(os.path.join(pasta, "pki"))
        s.iniciar()
        ambiente = ambiente_do_processo(montar_pdv(pasta, s.endereco, s.pki))
        print("demo PDV: %s (TLS id %s)" % (pasta, ID_DEMO))
        print("services stand-in on %s: collector UDP 3501, portal HTTPS 443 and HTTP 5010, update HTTPS 5019"
              % s.endereco)
        print("running %s -s ..." % programa, flush=True)
        inicio = time.monotonic()
        processo = subprocess.Popen([programa, "-s"], cwd=pasta, env=ambiente, stdout=subprocess.DEVNULL,
                                    stderr=subprocess.DEVNULL)
        filhos.append(processo)
        processo.wait(timeout=600)
        with open(os.path.join(pasta, "logs", "vexdiagnose.log"), encoding="utf-8") as arquivo:
            main_log = arquivo.read()
        enviados = sum(1 for l in open(os.path.join(pasta, "logs", "vexdiagnose.data")) if l.strip())
        datagramas = s.esperar_datagramas(0, limite=0)
        fim = time.monotonic() + 5
        while not any(b'"tst_end"' in d for d in datagramas) and time.monotonic() < fim and enviados:
            time.sleep(0.05)
            datagramas = s.esperar_datagramas(0, limite=0)
        linhas, checks, falhos = resumo(datagramas, main_log)
        print("the run took %.1f s; the collector received %d datagrams:" % (time.monotonic() - inicio,
                                                                               len(datagramas)))
        print("\n".join(linhas))
        print("%d check results, %d failed%s" % (len(checks), len(falhos), ":" if falhos else "."))
        for teste, acao, mensagem, causa in falhos:
            print("  %s %s: %s" % (teste, acao, mensagem))
            if causa:
                print("    %s" % causa)
        pacote = os.path.join(pasta, "vxe-%s.zip" % ID_DEMO)
        if os.path.exists(pacote):
            import zipfile
            with zipfile.ZipFile(pacote) as z:
                entradas = ", ".join("%s (%d bytes)" % (i.filename, i.file_size) for i in z.infolist())
            print("support bundle: %s\n  %s" % (pacote, entradas))
        else:
            print("support bundle: none was made")
        print("the program's logs: %s" % os.path.join(pasta, "logs"), flush=True)
        if os.environ.get("DISPLAY") and not opcoes.sem_janela:
            print("opening the window on the same PDV: press the button; close the window to end the demo.",
                  flush=True)
            janela = subprocess.Popen([programa], cwd=pasta, env=ambiente, stdout=subprocess.DEVNULL,
                                      stderr=subprocess.DEVNULL)
            filhos.append(janela)
            janela.wait()
        return 0
    except KeyboardInterrupt:
        print("\ndemo stopped", file=sys.stderr)
        return 130
    finally:
        for filho in filhos:
            if filho.poll() is None:
                filho.terminate()
                try:
                    filho.wait(5)
                except subprocess.TimeoutExpired:
                    filho.kill()
                    filho.wait()
        if s is not None:
            s.parar()


if __name__ == "__main__":
    sys.exit(main(sys.argv))
