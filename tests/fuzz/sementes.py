#!/usr/bin/env python3
"""Makes the fuzz targets' seed corpora from the test fixtures: the scratch PDV's
registry file, the scrambled configuration, client log lines, the services stand-in's
answers, and the logs and support bundle of one real silent run of the program.

    sementes.py PROGRAMA     PROGRAMA: the built vexdiagnose (build/vexdiagnose)

Each target's seeds go to tests/fuzz/<target>/, replacing what was there; each is a
few KB at most, so that the short runs of the suite start from every form quickly.
"""
import base64
import io
import os
import shutil
import subprocess
import sys
import tempfile
import zipfile

AQUI = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(AQUI, "..", "tools"))

import embaralhador  # noqa: E402
import log_cliente  # noqa: E402
import pdv  # noqa: E402

ID = pdv.ID_PADRAO
# The data log's key, as the program scrambles its entries.
CHAVE_LOG_DADOS = 13
TAMANHO_MAXIMO = 4096
# A diag line as the program writes it.
FORMATO_DIAG = "%s # TEST[%-10s] NUMBER[%-1d] ACTION[%-15s] RESULT[ %-3d] MESSAGE[%s]\n"


def escrever(alvo, nome, dados):
    if isinstance(dados, str):
        dados = dados.encode("utf-8")
    pasta = os.path.join(AQUI, alvo)
    os.makedirs(pasta, exist_ok=True)
    with open(os.path.join(pasta, nome), "wb") as arquivo:
        arquivo.write(dados)


def limpar(alvo):
    pasta = os.path.join(AQUI, alvo)
    shutil.rmtree(pasta, ignore_errors=True)
    os.makedirs(pasta)


def embaralhar_entrada(texto):
    """A plain data-log entry in the log's scrambled form."""
    dados = texto.encode("utf-8")
    campos = []
    for i, c in enumerate(dados):
        c = c - 256 if c > 127 else c
        campos.append(str((embaralhador.DIVISOR_EMBARALHAMENTO * c - i) * CHAVE_LOG_DADOS))
    return "/".join(campos)


def registro():
    alvo = "fuzz_arquivo_reg"
    limpar(alvo)
    with tempfile.TemporaryDirectory() as pasta:
        for versao in (5, 4):
            caminho = os.path.join(pasta, "pdv.reg")
            valores = pdv.valores_padrao()
            if versao == 4:
                valores = {n: v for n, v in valores.items() if n in ("id", "port", "key", "psk_keys", "code")}
            pdv.escrever_reg(caminho, {pdv.CHAVE_64: valores, pdv.CHAVE_32: {"id": ID}}, versao=versao)
            with open(caminho, "rb") as arquivo:
                escrever(alvo, "pdv_v%d.reg" % versao, arquivo.read())
    # The value forms the file's writers use, a continued line and escapes.
    escrever(alvo, "formas.reg",
             "Windows Registry Editor Version 5.00\r\n\r\n"
             "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Norvane\\DEZAVEVUZ]\r\n"
             "@=\"padrão\"\r\n"
             "\"id\"=\"" + ID + "\"\r\n"
             "\"caminho\"=\"C:\\\\Program Files\\\\x \\\"y\\\"\"\r\n"
             "\"port\"=dword:000001bb\r\n"
             "\"expandido\"=hex(2):25,00,54,00,45,00,4d,00,50,00,25,00,00,00\r\n"
             "\"lista\"=hex(7):61,00,00,00,62,00,00,00,00,00\r\n"
             "\"longo\"=hex:01,02,03,04,05,06,07,08,09,0a,0b,0c,0d,0e,0f,10,11,12,13,14,15,\\\r\n"
             "  16,17,18,19,1a\r\n"
             "\r\n[-HKEY_LOCAL_MACHINE\\SOFTWARE\\Apagada]\r\n"
             "[HKEY_LOCAL_MACHINE\\SOFTWARE\\\\Norvane\\]\r\n\"ID\"=-\r\n")


def configuracao_cliente():
    alvo = "fuzz_configuracao_cliente"
    limpar(alvo)
    texto = embaralhador.configuracao(["10.0.0.1:443", "10.0.0.2:443"])
    escrever(alvo, "saudavel", ID + "\n" + embaralhador.embaralhar(texto, ID) + "\n")
    sem_saida = embaralhador.configuracao(["srv:1"], saida=None)
    escrever(alvo, "sem_saida", "7\n" + embaralhador.embaralhar(sem_saida, 7) + "\r\n")
    recusada = "connect = a:1\r\noutput = ..\\\\fora.log\r\ndebug=1\n"
    escrever(alvo, "saida_recusada", "2147483647\n" + embaralhador.embaralhar(recusada, 2147483647))
    # The plain text itself, as the parser reads it.
    escrever(alvo, "texto_plano", "0\n" + " connect == x:1 ==\n\toutput=out.log  \n==\nTIMEOUTconnect=5\nconnect=\n")


def leitura_reversa():
    alvo = "fuzz_leitura_reversa"
    limpar(alvo)
    agora = 1715933000
    linhas = [(3600 * 9, "inicio do cliente"), (3600 * 3, "conectado a 10.0.0.1:443"),
              (60, "curta"), (30, "handshake ok"), (0, "fim")]
    with tempfile.TemporaryDirectory() as pasta:
        caminho = os.path.join(pasta, "out.log")
        log_cliente.escrever_log(caminho, linhas, agora=agora)
        with open(caminho, "rb") as arquivo:
            log = arquivo.read()
        log_cliente.escrever_log(caminho, linhas, forma="dump", fim="\r\n", cabecalho="DUMP", agora=agora)
        with open(caminho, "rb") as arquivo:
            dump = arquivo.read()
    # Two bytes first: the block size and where the visitor stops.
    escrever(alvo, "log_blocos_pequenos", b"\x05\x00" + log)
    escrever(alvo, "dump_para_no_segundo", b"\x80\x82" + dump)
    escrever(alvo, "nulos", b"\x07\x00" + log[:60] + b"\x00" * 40 + b"\n" + b"\x00" * 30 + log[60:])


def comparacao_datas():
    alvo = "fuzz_comparacao_datas"
    limpar(alvo)
    formas = []
    for segundos in (0, 3600, 18001, 72000, 288001, -7200):
        formas.append(log_cliente.data(segundos, "log"))
        formas.append(log_cliente.data(segundos, "dump"))
        formas.append(log_cliente.data(segundos, "log").replace(".", "-"))
    escrever(alvo, "agora", b"\x00" + "\n".join(formas).encode())
    # Lines of the same hour one after another, as a log has them.
    mesma_hora = [log_cliente.data(s, "log") for s in (100, 99, 98, 40)]
    escrever(alvo, "mesma_hora", b"\x01" + "\n".join(mesma_hora).encode())
    # The zone's daylight saving edges and texts that are no date.
    escrever(alvo, "bordas", b"\x07" + "\n".join([
        "2018.11.04 00:30:00", "2019.02.16 23:30:00", "04/11/2018 00:30:00", "2019-02-16 23:30:00",
        "2024.02.30 25:61:61", " 2024.05.17 08:03:11 resto", "2024.5.17 8:3:11", "99999.12.31 23:59:59",
        "null", "", "2024-05-17T08:03:11"]).encode())


def configuracoes():
    alvo = "fuzz_configuracoes"
    limpar(alvo)
    with open(os.path.join(AQUI, "..", "..", "data", "vexdiagnose.exemplo.json"), "rb") as arquivo:
        exemplo = arquivo.read()
    escrever(alvo, "exemplo.json", exemplo)
    # As Notepad saves "Unicode" and "Unicode big endian".
    texto = exemplo.decode("utf-8")
    escrever(alvo, "exemplo_utf16le.json", b"\xff\xfe" + texto.encode("utf-16-le"))
    escrever(alvo, "exemplo_utf16be.json", b"\xfe\xff" + texto.encode("utf-16-be"))
    escrever(alvo, "arquivos.json",
             '{"caWebServices": "ca.pem", "paginaIntegridadeEsperada": "pagina.html",\n'
             ' "certificadoCaUpdate": "falta.pem", "tempoLimiteConexaoSegundos": "5",\n'
             ' "senhaChaveClienteUpdate": "senha-longa-de-exemplo-0123456789"}\n')
    escrever(alvo, "problemas.json",
             '{"hostPortl": "x", "tempoLimiteTransferenciaSegundos": 30, "hostUpdate": null,\n'
             ' "tempoLimiteConexaoSegundos": "0", "hostColetorSyslog": "coletor"')


def respostas():
    corpos_chegada = [
        '{"last_udp_comm_timestamp": "%s"}' % log_cliente.data(30, "log").replace(".", "-"),
        '{"last_udp_comm_timestamp": null}',
        '{"last_udp_comm_timestamp": 17}',
        '{"outro": 1}',
    ]
    corpos_data = [
        '{"date": {"result": "0", "message": "%s"}}' % log_cliente.data(0, "log").replace(".", "-"),
        '{"date": {"result": 0, "message": "2024-05-17 08:03:11"}}',
        '{"date": {"result": "0"}}',
        '{"date": {"result": "0", "message": {"a": [1, 2.5e3, true]}}}',
    ]
    limpar("fuzz_json_web")
    limpar("fuzz_respostas_web")
    for i, corpo in enumerate(corpos_chegada + corpos_data + ["[1, \"\\u00e9\", {}]", "{\"a\": "]):
        escrever("fuzz_json_web", "resposta_%d.json" % i, corpo)
    for i, corpo in enumerate(corpos_chegada):
        escrever("fuzz_respostas_web", "chegada_%d" % i, b"\x01" + corpo.encode())
    for i, corpo in enumerate(corpos_data):
        escrever("fuzz_respostas_web", "data_%d" % i, b"\x00" + corpo.encode())


def pagina():
    """The integrity page's check: the shipped page served as it is, changed inside an
    accented letter and cut short; a small expected page of its own, served as it is,
    with more after it, and with a NUL and more after it."""
    alvo = "fuzz_pagina_integridade"
    limpar(alvo)
    with open(os.path.join(AQUI, "..", "..", "data", "pagina_integridade.html"), "rb") as arquivo:
        enviada = arquivo.read()
    letra = enviada.index("ç".encode())
    escrever(alvo, "enviada_igual", b"\x00" + enviada)
    escrever(alvo, "enviada_alterada", b"\x00" + enviada[:letra + 1] + b"\xa3" + enviada[letra + 2:])
    escrever(alvo, "enviada_cortada", b"\x00" + enviada[:200])
    propria = "<p>Verificação</p>\r\n".encode()
    escrever(alvo, "propria_igual", b"\x01" + bytes([len(propria)]) + propria + propria)
    escrever(alvo, "propria_maior", b"\x01" + bytes([len(propria)]) + propria + propria + b"<script>x</script>")
    # What the target found on the check that compared up to the first NUL: it passed.
    escrever(alvo, "achado_nul_apos_a_pagina",
             b"\x01" + bytes([len(propria)]) + propria + propria + b"\x00<script>x</script>")


def execucao_real(programa, pasta):
    """One silent run on a scratch PDV with no services: its logs folder."""
    ambiente = pdv.criar_pdv(pasta)
    instalacao = pdv.pasta_instalacao(ambiente["PROGRAMFILES(X86)"])
    embaralhador.escrever_crypto(instalacao, embaralhador.configuracao(["127.0.0.1:9"]), ID)
    log_cliente.escrever_log(os.path.join(instalacao, "output.log"),
                             [(7200, "inicio"), (60, "conectado"), (1, "fim")])
    env = dict(os.environ)
    env.pop("DISPLAY", None)
    pdv.aplicar_ambiente(env, ambiente)
    config = os.path.join(pasta, "vexdiagnose.json")
    with open(config, "w") as arquivo:
        arquivo.write('{"tempoLimiteConexaoSegundos": "2", "tempoLimiteTransferenciaSegundos": "3"}')
    env["VEXDIAGNOSE_CONFIG"] = config
    os.makedirs(os.path.join(pasta, "logs"), exist_ok=True)
    subprocess.run([programa, "-s"], cwd=pasta, env=env, capture_output=True, timeout=300)
    return os.path.join(pasta, "logs")


def primeiras_linhas(dados, limite):
    """The whole lines of dados within limite bytes."""
    if len(dados) <= limite:
        return dados
    corte = dados.rfind(b"\n", 0, limite)
    return dados[:corte + 1]


def suporte(programa):
    limpar("fuzz_suporte_dados")
    limpar("fuzz_suporte_pacote")
    limpar("fuzz_suporte_config")
    with tempfile.TemporaryDirectory() as pasta:
        logs = execucao_real(programa, pasta)
        with open(os.path.join(logs, "vexdiagnose.data"), "rb") as arquivo:
            dados = arquivo.read()
        # The data log from its end: the end-of-run entries are what a report reads.
        fim = dados[-TAMANHO_MAXIMO:]
        fim = fim[fim.find(b"\n") + 1:]
        escrever("fuzz_suporte_dados", "real", b"\x00" + fim)
        danificado = fim[:1500] + b"1/2/x/3\n\n" + embaralhar_entrada("sem a forma de uma entrada\n").encode() + b"\n"
        escrever("fuzz_suporte_dados", "danificado_filtrado", b"\x03" + danificado)
        escrever("fuzz_suporte_dados", "entrada_longa", b"\x01" + embaralhar_entrada(
            "Dec 19 05:35:49 [ERROR] parseJson() - Linha 245 # " + "x" * 300 + "\n").encode() + b"\r\n")
        # A small bundle of the run's own logs, each cut to its last lines, whole and
        # cut short (an attachment cut in transit).
        nomes = sorted(os.listdir(logs))
        memoria = io.BytesIO()
        with zipfile.ZipFile(memoria, "w", zipfile.ZIP_DEFLATED) as zip_:
            for nome in nomes:
                caminho = os.path.join(logs, nome)
                if not os.path.isfile(caminho) or nome.endswith(".zip"):
                    continue
                with open(caminho, "rb") as arquivo:
                    conteudo = arquivo.read()
                # The data log keeps its end-of-run entries, the others their start.
                parte = fim[-1800:] if nome == "vexdiagnose.data" else primeiras_linhas(conteudo, 600)
                if nome == "vexdiagnose.data":
                    parte = parte[parte.find(b"\n") + 1:]
                zip_.writestr(nome, parte)
            # What a run that failed a check adds: its diag lines and the client's extracts.
            zip_.writestr("vexdiagnose.diag", "".join(FORMATO_DIAG % d for d in (
                ("Dec 20 14:05:34", "chk_tls", 1, "files", 0, "ok . "),
                ("Dec 20 14:05:35", "chk_ws", 6, "postws", 1, "Request failed . "))))
            zip_.writestr("outPutFileDiag.log", "".join(
                log_cliente.linha(s, t) + "\n" for s, t in ((7200, "inicio"), (60, "conectado"))))
            zip_.writestr("dumpDiag.log", "".join(
                log_cliente.linha(s, t, forma="dump") + "\r\n" for s, t in ((3600, "dump"), (5, "fim"))))
        pacote = memoria.getvalue()
        escrever("fuzz_suporte_pacote", "pacote.zip", pacote)
        escrever("fuzz_suporte_pacote", "pacote_cortado.zip", pacote[:len(pacote) * 2 // 3])
        escrever("fuzz_suporte_pacote", "pacote_json.zip", pacote + b"\x00")
    psk = embaralhador.embaralhar(embaralhador.chave_psk(), ID)
    texto = embaralhador.configuracao(["10.0.0.1:443"])
    escrever("fuzz_suporte_config", "com_psk", ID + "\n" + psk + "\n" + embaralhador.embaralhar(texto, ID) + "\n")
    escrever("fuzz_suporte_config", "sem_psk", "7\n\n" + embaralhador.embaralhar(texto, 7))
    escrever("fuzz_suporte_config", "id_errado", "12\n-\n" + embaralhador.embaralhar(texto, ID) + "\r\n")


def main(argv):
    if len(argv) != 2:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    registro()
    configuracao_cliente()
    leitura_reversa()
    comparacao_datas()
    configuracoes()
    respostas()
    pagina()
    suporte(os.path.abspath(argv[1]))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
