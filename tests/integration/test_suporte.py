"""The support program on what the real program leaves behind: the data log of real
runs, support bundles made by real runs (an interactive run that failed, clicked in
the real window, and silent runs), and the client's scrambled configuration."""
import io
import json
import os
import re
import shutil
import subprocess
import tempfile
import unittest
import zipfile

from apoio import PROGRAMA, SOB_WINE, TesteComPasta, _mensagens
from apoio_janela import AZUL, Janela, TelaVirtual, esperar

import coletor  # noqa: E402
import embaralhador  # noqa: E402
import ler_log_dados  # noqa: E402
import log_cliente  # noqa: E402
import pdv  # noqa: E402
import wine  # noqa: E402

# The support program is the native one also when the bundles come from the Windows
# program under Wine; the Windows support program (VEXDIAGNOSE_SUPORTE) then runs beside
# it on every command line and must answer the same.
SUPORTE = os.path.join(os.environ.get("VEXDIAGNOSE_BUILD", os.path.dirname(PROGRAMA)), "vexdiagnose-suporte")
SUPORTE_WINDOWS = os.environ.get("VEXDIAGNOSE_SUPORTE") if SOB_WINE else None
PROGRAMA_NATIVO = os.environ.get("VEXDIAGNOSE_BIN_NATIVO")
MEIO_DO_BOTAO = (680, 537)
HORAS_72 = 72 * 3600
ZIP_PADRAO = "vxe-%s.zip" % pdv.ID_PADRAO
MENSAGEM_CHK_WS = "Erro ao conectar com o webservice. Favor verificar liberações de firewall ou proxy."
# The diag line of a failed interactive run, as the program writes it.
FORMATO_DIAG = "%s # TEST[%-10s] NUMBER[%-1d] ACTION[%-15s] RESULT[ %-3d] MESSAGE[%s]\n"


class Suporte:
    def __init__(self, processo):
        self.codigo = processo.returncode
        self.saida = processo.stdout.decode("utf-8")
        self.erros = processo.stderr.decode("utf-8")


def suporte(teste, *argumentos, entrada=None):
    """Runs the support program in an empty folder that holds an empty logs folder, and
    checks that it wrote nothing there: the support desk's folder stays as it was.

    Under Wine the Windows support program runs too, on the test's Windows machine with
    the same arguments (paths in their Z: form), and must give the same exit code and the
    same bytes on both streams, its paths read back in their Linux form."""
    processo = _rodar_suporte(teste, [SUPORTE] + list(argumentos), entrada, subprocess.run)
    for marca in ("AddressSanitizer", "LeakSanitizer", "runtime error"):
        teste.assertNotIn(marca, processo.stderr.decode("utf-8", "replace"))
    if SUPORTE_WINDOWS:
        caminhos = {a: wine.caminho_windows(a) for a in argumentos if a.startswith("/")}
        windows = _rodar_suporte(teste, [SUPORTE_WINDOWS] + [caminhos.get(a, a) for a in argumentos], entrada,
                                 teste.maquina.executar)
        saida, erros = windows.stdout, windows.stderr
        for linux, forma_windows in caminhos.items():
            saida = saida.replace(forma_windows.encode(), linux.encode())
            erros = erros.replace(forma_windows.encode(), linux.encode())
        teste.assertEqual((windows.returncode, saida, erros), (processo.returncode, processo.stdout, processo.stderr),
                          "the Windows support program answered otherwise: %r" % (argumentos,))
    return Suporte(processo)


def _rodar_suporte(teste, comando, entrada, rodar):
    pasta = tempfile.mkdtemp(prefix="vexdiag-suporte-")
    try:
        os.makedirs(os.path.join(pasta, "logs"))
        # Nothing on standard input unless the test gives it.
        processo = rodar(comando, cwd=pasta, input=entrada if entrada is not None else b"", capture_output=True,
                         timeout=120)
        teste.assertEqual(os.listdir(pasta), ["logs"])
        teste.assertEqual(os.listdir(os.path.join(pasta, "logs")), [])
    finally:
        shutil.rmtree(pasta, ignore_errors=True)
    return processo


def preparar_cliente(pasta, ambiente, saida=True, dump=True):
    """The client's configuration and its two logs in the scratch PDV."""
    instalacao = pdv.pasta_instalacao(ambiente["PROGRAMFILES(X86)"])
    embaralhador.escrever_crypto(instalacao, embaralhador.configuracao(["srv1.example:443", "srv2.example:443"]),
                                 int(pdv.ID_PADRAO))
    if saida:
        log_cliente.escrever_log(os.path.join(instalacao, "output.log"),
                                 [(HORAS_72 + 600, "s_connect: antiga"), (3 * 3600, "s_connect: connected"),
                                  (60, "sent to socket 0 byte(s)")], cabecalho="cabecalho")
    if dump:
        log_cliente.escrever_log(os.path.join(instalacao, "dump.log"),
                                 [(HORAS_72 + 600, "dump antigo"), (7200, "dump recente"), (1800, "dump meio"),
                                  (10, "dump mais novo")], forma="dump", cabecalho="cabecalho", fim="\r\n")
    return instalacao


def escapar(entrada):
    """One plain entry as the support program prints it: one line, control bytes shown."""
    texto = entrada[:-1] if entrada.endswith(b"\n") else entrada
    saida = []
    for c in texto.decode("utf-8", "surrogateescape"):
        if c == "\n":
            saida.append("\\n")
        elif c == "\r":
            saida.append("\\r")
        elif ord(c) < 0x20 and c != "\t":
            saida.append("\\x%02X" % ord(c))
        else:
            saida.append(c)
    return "".join(saida)


def linhas_do_zip(z, nome):
    return [l for l in z.read(nome).split(b"\n") if l.strip()]


def entradas_do_zip(z, nome="vexdiagnose.data"):
    with tempfile.NamedTemporaryFile() as arquivo:
        arquivo.write(z.read(nome))
        arquivo.flush()
        return [ler_log_dados.analisar(e) for e in ler_log_dados.ler_entradas(arquivo.name)]


def checks_do_log_principal(conteudo):
    """(check, action, passed, cause) of each check of the main log's last round, read
    independently of the support program: a failed check's user message comes right
    before its end (or before its cause line, which the program writes under it)."""
    from apoio import _mensagens as mensagens
    usuario = {"chk_syslog": "", "chk_tls": "Falha na validação do ambiente TLS.", "chk_ws": MENSAGEM_CHK_WS,
               "chk_cfg": "Os arquivos de configuração não estão íntegros. Verifique se um proxy, firewall ou "
                          "antivírus não alterou o arquivo.",
               "srv_tls": "Baixas taxas de conexão com os servidores. Favor verificar liberações de firewall ou proxy.",
               "upd_tls": "Um antivírus pode ter bloqueado ou alterado as informações do request.",
               "srv_end": "Baixas taxas de troca com os servidores. Favor verificar liberações de firewall ou proxy."}
    checks, anteriores, causa = [], [], None
    for m in mensagens(conteudo):
        if m == "------------------INICIO------------------":
            checks = []
        fim = re.match(r"FINALIZANDO TESTE: (\S+)  ACTION: (\S*)$", m)
        if fim:
            falhou = len(anteriores) >= 2 and anteriores[-1] == usuario[fim.group(1)]
            checks.append((fim.group(1), fim.group(2), not falhou, causa if falhou else None))
            anteriores, causa = [], None
        elif m.startswith("INICIANDO TESTE: "):
            anteriores, causa = [], None
        elif m.startswith("Causa provável ("):
            codigo, texto = re.match(r"Causa provável \((\w+)\): (.*)$", m).groups()
            causa = {"codigo": codigo, "texto": texto}
        else:
            anteriores.append(m)
    return checks


def reescrever_zip(origem, destino, sem=(), fluxo=False):
    """The entries of a bundle in another zip, leaving some out; fluxo: written as to a
    pipe, each entry's sizes and CRC after its data."""
    class SoEscrita(io.RawIOBase):
        def __init__(self):
            self.dados = bytearray()

        def writable(self):
            return True

        def write(self, b):
            self.dados += b
            return len(b)

        def seekable(self):
            return False

    saida = SoEscrita() if fluxo else open(destino, "wb")
    with zipfile.ZipFile(origem) as z, zipfile.ZipFile(saida, "w", zipfile.ZIP_DEFLATED) as novo:
        for info in z.infolist():
            if info.filename not in sem:
                novo.writestr(info, z.read(info.filename), compress_type=zipfile.ZIP_DEFLATED)
    if fluxo:
        with open(destino, "wb") as arquivo:
            arquivo.write(saida.dados)
    else:
        saida.close()
    return destino


@unittest.skipIf(SOB_WINE, "the window is driven natively; the Windows window has a harness of its own")
class TesteRodadaComFalha(unittest.TestCase):
    """A bundle from a failed interactive run: a PDV whose client is whole but whose
    update service is not configured, started in the real window and clicked. The run
    stops at the first failed check and packs the bundle. A silent run in the same
    folder afterwards packs a second one, with the diag line of the first."""

    @classmethod
    def setUpClass(cls):
        cls.pasta = tempfile.mkdtemp(prefix="vexdiag-suporte-rodada-")
        pasta_pdv = os.path.join(cls.pasta, "pdv")
        os.makedirs(pasta_pdv)
        cls.ambiente = pdv.criar_pdv(pasta_pdv)
        preparar_cliente(pasta_pdv, cls.ambiente)
        tela = TelaVirtual(cls.pasta)
        try:
            janela = Janela(tela, cls.pasta, cls.ambiente)
            try:
                janela.esperar_captura("suporte_parado", lambda i: i.conta(AZUL) > 0, "no blue button")
                janela.clicar(*MEIO_DO_BOTAO)
                cls.zip = os.path.join(cls.pasta, ZIP_PADRAO)
                esperar(lambda: os.path.exists(cls.zip), mensagem="no bundle after the click")
                janela.afastar()
                janela.esperar_captura("suporte_feito", lambda i: i.conta(AZUL) > 0, "no blue button after the run")
                janela.fechar()
                janela.esperar_fim()
            finally:
                janela.encerrar()
        finally:
            tela.parar()
        cls.copia_interativa = os.path.join(cls.pasta, "interativa-" + ZIP_PADRAO)
        shutil.copy(cls.zip, cls.copia_interativa)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.pasta, ignore_errors=True)

    def relatorio_json(self, caminho):
        r = suporte(self, "pacote", "--json", caminho)
        self.assertEqual(r.codigo, 0, r.erros)
        return json.loads(r.saida)

    def test_relatorio_json_conta_o_que_o_zip_tem(self):
        relatorio = self.relatorio_json(self.copia_interativa)
        with zipfile.ZipFile(self.copia_interativa) as z:
            infos = {i.filename: (i.file_size, i.compress_size) for i in z.infolist()}
            dados = entradas_do_zip(z)
            diag = _mensagens(z.read("vexdiagnose.diag"))
            main = _mensagens(z.read("vexdiagnose.log"))
            extratos = {n: linhas_do_zip(z, n) for n in ("outPutFileDiag.log", "dumpDiag.log")}
        self.assertEqual(relatorio["arquivo"], os.path.basename(self.copia_interativa))
        self.assertEqual(relatorio["tamanho"], os.path.getsize(self.copia_interativa))
        self.assertEqual({e["nome"]: (e["tamanho"], e["comprimido"]) for e in relatorio["entradas"]}, infos)
        self.assertEqual(relatorio["ausentes"], [])
        self.assertEqual(relatorio["problemas"], [])
        # The copy is not named vxe-ID.zip, and an interactive run sends no datagram.
        self.assertIsNone(relatorio["idTls"])

        # The run: stopped at the update service, the fourth check of the list.
        execucao = relatorio["execucao"]
        self.assertEqual(execucao["inicios"], sum(1 for m in main if m == "------------------INICIO------------------"))
        self.assertEqual(execucao["versao"], "1.0.0.3")
        self.assertEqual(execucao["rodada"]["checks"], sum(1 for m in main if m.startswith("INICIANDO TESTE: ")))
        self.assertEqual(execucao["rodada"]["ultimoCheck"], "chk_ws postws")
        self.assertEqual(relatorio["logDados"]["ultimaExecucao"]["modo"], "interativo")

        self.assertEqual(len(diag), 1)
        falho, = relatorio["logDiag"]["checksFalhos"]
        self.assertEqual((falho["teste"], falho["numero"], falho["acao"]), ("chk_ws", 2, "postws"))
        self.assertEqual(falho["mensagemUsuario"], MENSAGEM_CHK_WS)
        self.assertIn("MESSAGE[%s]" % falho["mensagem"], diag[0])
        self.assertTrue(falho["daUltimaRodada"])

        dados_json = relatorio["logDados"]
        self.assertEqual(dados_json["entradas"], len(dados))
        self.assertEqual(dados_json["danificadas"], 0)
        for nivel in ("INFO", "WARNING", "ERROR", "LOG", "SYSLOG"):
            self.assertEqual(dados_json["porNivel"][nivel], sum(1 for e in dados if e["nivel"] == nivel), nivel)
        grupos = dados_json["ultimaExecucao"]["errosEAvisos"]
        esperados = {}
        for e in dados:
            if e["nivel"] in ("ERROR", "WARNING"):
                chave = (e["nivel"], e["funcao"], e["linha"], e["mensagem"])
                esperados[chave] = esperados.get(chave, 0) + 1
        self.assertEqual({(g["nivel"], g["funcao"], g["linha"], g["mensagem"]): g["vezes"] for g in grupos}, esperados)
        self.assertIn(("ERROR", "httpRequestUpdate"), {(g["nivel"], g["funcao"]) for g in grupos})
        self.assertEqual([g["nivel"] for g in grupos], sorted((g["nivel"] for g in grupos), key=lambda n: n != "ERROR"))

        # The extracts hold the lines of the last 72 hours, newest first.
        saida = relatorio["extratos"]["outPutFileDiag.log"]
        self.assertEqual(saida["linhas"], len(extratos["outPutFileDiag.log"]))
        self.assertEqual(saida["linhas"], 2)
        self.assertEqual(saida["maisNova"], extratos["outPutFileDiag.log"][0][:19].decode())
        self.assertEqual(saida["maisAntiga"], extratos["outPutFileDiag.log"][-1][:19].decode())
        self.assertAlmostEqual(saida["horas"], (3 * 3600 - 60) / 3600, delta=0.1)
        dump = relatorio["extratos"]["dumpDiag.log"]
        self.assertEqual((dump["linhas"], dump["semData"]), (3, 0))
        self.assertAlmostEqual(dump["horas"], (7200 - 10) / 3600, delta=0.1)

    def test_relatorio_de_uma_pagina(self):
        r = suporte(self, "pacote", self.zip)
        self.assertEqual(r.codigo, 0, r.erros)
        with open(os.path.join(self.pasta, "relatorio.txt"), "w") as arquivo:
            arquivo.write(r.saida)
        linhas = r.saida.split("\n")
        self.assertLess(len(linhas), 66)
        # The run's date first: when its round of checks began, as the JSON has it.
        relatorio = json.loads(suporte(self, "pacote", "--json", self.zip).saida)
        self.assertEqual(list(relatorio)[:2], ["dataDaExecucao", "dataDaExecucaoIso"])
        self.assertEqual(relatorio["dataDaExecucao"], relatorio["execucao"]["rodada"]["inicio"])
        self.assertEqual(linhas[0], "Execução de " + relatorio["dataDaExecucaoIso"].replace("T", " "))
        self.assertEqual(linhas[1], "Pacote de suporte %s (%d bytes)" % (ZIP_PADRAO, os.path.getsize(self.zip)))
        self.assertEqual(linhas[2], "Id TLS do PDV:  %s (origem: nome do arquivo)" % pdv.ID_PADRAO)
        self.assertIn("modo interativo", r.saida)
        self.assertIn("  usuário:  " + MENSAGEM_CHK_WS, r.saida)
        self.assertIn("chk_ws postws  resultado 0  (desta rodada)", r.saida)
        with zipfile.ZipFile(self.zip) as z:
            for info in z.infolist():
                self.assertIn("  %-24s %12d %12d" % (info.filename, info.file_size, info.compress_size), linhas)

    def test_checks_da_rodada_interativa(self):
        relatorio = self.relatorio_json(self.copia_interativa)
        with zipfile.ZipFile(self.copia_interativa) as z:
            main = z.read("vexdiagnose.log")
            diag = _mensagens(z.read("vexdiagnose.diag"))
            quando = z.getinfo("vexdiagnose.log").date_time
        self.assertEqual(relatorio["versaoFormato"], 2)
        self.assertEqual(relatorio["origemChecks"], "log principal e log diag")
        # Every check of the round, up to the one that stopped it.
        checks = relatorio["checks"]
        self.assertEqual([(c["teste"], c["acao"], c["passou"], c["causa"]) for c in checks],
                         checks_do_log_principal(main))
        self.assertEqual([(c["teste"], c["acao"]) for c in checks],
                         [("chk_tls", "files"), ("chk_tls", "reg_key"), ("chk_tls", "stt"), ("chk_ws", "postws")])
        falho = checks[-1]
        # The failed check's result and message come from its diag line; a passed
        # check's result is written nowhere.
        self.assertEqual((falho["resultado"], falho["passou"], falho["mensagemUsuario"]), (0, False, MENSAGEM_CHK_WS))
        self.assertIn("MESSAGE[%s]" % falho["mensagem"], diag[0])
        # This PDV has no settings file at all.
        self.assertEqual(falho["causa"]["codigo"], "configuracoes_ausentes")
        self.assertIn("vexdiagnose.json não existe", falho["causa"]["texto"])
        self.assertEqual({(c["resultado"], c["passou"], c["causa"]) for c in checks[:3]}, {(None, True, None)})
        # Dates: the year is the one the zip's entry was packed in.
        ano = "%04d-" % quando[0]
        for c in checks:
            self.assertTrue(c["horaIso"].startswith(ano), c)
        self.assertTrue(relatorio["execucao"]["inicioIso"].startswith(ano))
        self.assertEqual(relatorio["execucao"]["rodada"]["inicioIso"][5:],
                         "%02d-%sT%s" % (quando[1], relatorio["execucao"]["rodada"]["inicio"][4:6],
                                         relatorio["execucao"]["rodada"]["inicio"][7:]))
        texto = suporte(self, "pacote", self.copia_interativa).saida
        self.assertIn("Checks da última rodada: 4, 1 falho(s) (de: log principal e log diag)\n", texto)
        self.assertIn("  chk_ws postws  resultado 0  FALHOU\n", texto)
        self.assertIn("    causa:    (configuracoes_ausentes) ", texto)

    def test_dados_do_pacote_como_o_leitor_dos_testes(self):
        with zipfile.ZipFile(self.copia_interativa) as z:
            conteudo = z.read("vexdiagnose.data")
        caminho = os.path.join(self.pasta, "dados-extraidos.data")
        with open(caminho, "wb") as arquivo:
            arquivo.write(conteudo)
        r = suporte(self, "dados", caminho)
        self.assertEqual(r.codigo, 0, r.erros)
        esperado = [escapar(e) for e in ler_log_dados.ler_entradas(caminho)]
        self.assertEqual(r.saida.split("\n")[:-1], esperado)

    def test_rodada_silenciosa_depois_da_falha(self):
        # The diag log stays, so a silent run packs a bundle too; its failure is not
        # of this round.
        copia = os.path.join(self.pasta, "silenciosa")
        os.makedirs(copia)
        shutil.copytree(os.path.join(self.pasta, "logs"), os.path.join(copia, "logs"))
        with coletor.ColetorUdp() as c:
            configuracao = os.path.join(copia, "vexdiagnose.json")
            with open(configuracao, "w") as arquivo:
                json.dump({"hostColetorSyslog": c.endereco}, arquivo)
            env = dict(os.environ, VEXDIAGNOSE_CONFIG=configuracao)
            env.update({k: v for k, v in self.ambiente.items() if v is not None})
            subprocess.run([PROGRAMA, "-s"], cwd=copia, env=env, capture_output=True, timeout=120)
        caminho = os.path.join(copia, ZIP_PADRAO)
        # Renamed, as a ticket's attachment may be: the id comes from the datagrams.
        renomeado = os.path.join(copia, "anexo do chamado.zip")
        os.rename(caminho, renomeado)
        relatorio = self.relatorio_json(renomeado)
        self.assertEqual((relatorio["idTls"], relatorio["origemIdTls"]), (pdv.ID_PADRAO, "datagramas do log de dados"))
        self.assertEqual(relatorio["logDados"]["ultimaExecucao"]["modo"], "silencioso")
        self.assertEqual(relatorio["execucao"]["inicios"], 2)
        falho, = relatorio["logDiag"]["checksFalhos"]
        self.assertEqual(falho["teste"], "chk_ws")
        self.assertFalse(falho["daUltimaRodada"])
        ultima = relatorio["logDados"]["ultimaExecucao"]
        self.assertGreater(ultima["porNivel"]["SYSLOG"], 0)
        # The whole log holds both runs, the last run only the silent one.
        self.assertGreater(relatorio["logDados"]["entradas"], ultima["entradas"])
        self.assertEqual(relatorio["logDados"]["porNivel"]["SYSLOG"], ultima["porNivel"]["SYSLOG"])
        texto = suporte(self, "pacote", renomeado)
        self.assertIn("Checks falhos (log diag): 1, 0 desta rodada", texto.saida)


class TesteDados(TesteComPasta):
    def rodar_silencioso(self):
        ambiente = pdv.criar_pdv(self.pasta)
        preparar_cliente(self.pasta, ambiente)
        with coletor.ColetorUdp() as c:
            ambiente.update(self.configurar(hostColetorSyslog=c.endereco))
            r = self.executar("-s", ambiente=ambiente)
        self.assertEqual(r.codigo, 0)
        return os.path.join(self.pasta, "logs", "vexdiagnose.data")

    def test_filtros(self):
        caminho = self.rodar_silencioso()
        entradas = [(ler_log_dados.analisar(e), escapar(e)) for e in ler_log_dados.ler_entradas(caminho)]
        self.assertTrue(any(e["nivel"] == "SYSLOG" for e, _ in entradas))
        casos = [
            ([], lambda e: True),
            (["--nivel", "ERROR"], lambda e: e["nivel"] == "ERROR"),
            (["--nivel=warning,4"], lambda e: e["nivel"] in ("WARNING", "SYSLOG")),
            (["--nivel", "0", "--nivel", "SYSLOG"], lambda e: e["nivel"] in ("INFO", "SYSLOG")),
            (["--funcao", "argumentCheck"], lambda e: e["funcao"] == "argumentCheck"),
            (["--funcao", "syslog(),validarCrypto"], lambda e: e["funcao"] in ("syslog", "validarCrypto")),
            (["--nivel", "INFO", "--funcao", "argumentCheck"],
             lambda e: e["nivel"] == "INFO" and e["funcao"] == "argumentCheck"),
            (["--funcao", "nenhumaFuncaoAssim"], lambda e: False),
        ]
        for opcoes, filtro in casos:
            with self.subTest(opcoes=opcoes):
                r = suporte(self, "dados", *(opcoes + [caminho]))
                self.assertEqual(r.codigo, 0, r.erros)
                self.assertEqual(r.saida.split("\n")[:-1], [t for e, t in entradas if filtro(e)])

    def test_log_com_lf_e_com_cr_lf(self):
        # The Windows program writes its data log in text mode: each entry ends in CR LF.
        caminho = self.rodar_silencioso()
        with open(caminho, "rb") as arquivo:
            lf = arquivo.read().replace(b"\r\n", b"\n")
        saidas = []
        for nome, conteudo in (("lf.data", lf), ("crlf.data", lf.replace(b"\n", b"\r\n"))):
            destino = os.path.join(self.pasta, nome)
            with open(destino, "wb") as arquivo:
                arquivo.write(conteudo)
            r = suporte(self, "dados", destino)
            self.assertEqual(r.codigo, 0, r.erros)
            saidas.append(r.saida)
        self.assertEqual(saidas[0], saidas[1])
        self.assertEqual(saidas[0].split("\n")[:-1], [escapar(e) for e in ler_log_dados.ler_entradas(caminho)])

    def test_entrada_padrao(self):
        # "-" reads the data log from standard input, a pipe, as its file is read:
        # byte for byte, whatever its line ends.
        caminho = self.rodar_silencioso()
        with open(caminho, "rb") as arquivo:
            lf = arquivo.read().replace(b"\r\n", b"\n")
        linhas = lf.count(b"\n")
        do_arquivo = suporte(self, "dados", caminho)
        self.assertEqual(do_arquivo.codigo, 0, do_arquivo.erros)
        so_syslog = suporte(self, "dados", "--nivel", "SYSLOG", caminho).saida
        self.assertTrue(so_syslog)
        casos = [
            ("LF", [], lf, 0, do_arquivo.saida, []),
            ("CR LF", [], lf.replace(b"\n", b"\r\n"), 0, do_arquivo.saida, []),
            ("filtered", ["--nivel", "SYSLOG"], lf, 0, so_syslog, []),
            # Many times what one read of the pipe gives.
            ("long", [], lf * 40, 0, do_arquivo.saida * 40, []),
            # A byte 26, which ends a text-mode read on Windows, in a damaged first line.
            ("byte 26", [], b"\x1a\n" + lf, 3, do_arquivo.saida,
             ["(entrada padrão):1: linha danificada", "(entrada padrão): 1 de %d linhas danificadas" % (linhas + 1)]),
            ("empty", [], b"", 1, "", ["(entrada padrão) está vazio"]),
            ("not a log", [], b"isto nao e um log\r\n" * 20, 1, "", ["(entrada padrão) não é um log de dados"]),
        ]
        for nome, opcoes, entrada, codigo, saida, erros in casos:
            with self.subTest(nome):
                r = suporte(self, "dados", *(opcoes + ["-"]), entrada=entrada)
                self.assertEqual(r.codigo, codigo, r.erros)
                self.assertEqual(r.saida, saida)
                for trecho in erros:
                    self.assertIn(trecho, r.erros)
                if codigo == 0:
                    self.assertEqual(r.erros, "")

    def test_linhas_danificadas_e_arquivos_que_nao_sao_log(self):
        caminho = self.rodar_silencioso()
        with open(caminho, "rb") as arquivo:
            linhas = arquivo.read().split(b"\n")[:-1]
        boas = [escapar(e) for e in ler_log_dados.ler_entradas(caminho)]

        def arquivo(nome, conteudo):
            destino = os.path.join(self.pasta, nome)
            with open(destino, "wb") as f:
                f.write(conteudo)
            return destino

        # An entry cut by a crash (no line feed at its end), a line of another file,
        # and a number that makes no byte.
        danificado = arquivo("danificado.data", b"\n".join(
            [linhas[0], b"12/34/x56", linhas[1], b"9" * 40] + linhas[2:] + [linhas[3][:len(linhas[3]) // 2]]) + b"\n")
        crypto = arquivo("crypto.txt", (embaralhador.embaralhar(embaralhador.configuracao(["s:1"]), 77) + "\n").encode())
        casos = [
            (danificado, 3, boas, ["danificado.data:2: linha danificada", "danificado.data:4: linha danificada",
                                   "danificado.data:%d: linha danificada" % (len(linhas) + 3), "3 de %d linhas" % (len(linhas) + 3)]),
            (crypto, 1, [], ["não é um log de dados"]),
            (arquivo("vazio.data", b""), 1, [], ["está vazio"]),
            (arquivo("texto.txt", b"isto nao e um log\n" * 500), 1, [], ["não é um log de dados"]),
            (os.path.join(self.pasta, "nao-existe.data"), 1, [], ["não foi possível abrir"]),
            (self.pasta, 1, [], ["não foi possível abrir"]),
        ]
        for caminho_caso, codigo, saida, erros in casos:
            with self.subTest(arquivo=os.path.basename(caminho_caso)):
                r = suporte(self, "dados", caminho_caso)
                self.assertEqual(r.codigo, codigo, r.erros)
                self.assertEqual(r.saida.split("\n")[:-1], saida)
                for trecho in erros:
                    self.assertIn(trecho, r.erros)
        # A long file that is no log is named once, not line by line.
        r = suporte(self, "dados", os.path.join(self.pasta, "texto.txt"))
        self.assertLessEqual(r.erros.count("linha danificada"), 5)

    def test_pacote_dado_como_log(self):
        ambiente = pdv.criar_pdv(self.pasta)
        preparar_cliente(self.pasta, ambiente)
        os.makedirs(os.path.join(self.pasta, "logs"))
        with open(os.path.join(self.pasta, "logs", "vexdiagnose.diag"), "w") as arquivo:
            arquivo.write(FORMATO_DIAG % ("Dec 01 10:00:00", "chk_tls", 1, "files", 0, "File not found: x . "))
        self.executar("-s", ambiente=ambiente)
        r = suporte(self, "dados", os.path.join(self.pasta, ZIP_PADRAO))
        self.assertEqual((r.codigo, r.saida), (1, ""))
        self.assertIn("não é um log de dados", r.erros)


class TestePacote(TesteComPasta):
    def pacote_silencioso(self, diag, saida=True, dump=True):
        """A bundle of a silent run made after an interactive run left its diag log."""
        ambiente = pdv.criar_pdv(self.pasta)
        preparar_cliente(self.pasta, ambiente, saida=saida, dump=dump)
        os.makedirs(os.path.join(self.pasta, "logs"), exist_ok=True)
        with open(os.path.join(self.pasta, "logs", "vexdiagnose.diag"), "w") as arquivo:
            arquivo.write(diag)
        r = self.executar("-s", ambiente=ambiente)
        self.assertEqual(r.codigo, 0)
        return os.path.join(self.pasta, ZIP_PADRAO)

    def test_linhas_diag_de_varias_rodadas(self):
        # A message that holds line feeds (an answer printed into it) spans several
        # text lines; a line of another form is kept apart.
        diag = (FORMATO_DIAG % ("Nov 30 09:00:00", "chk_tls", 1, "files", 0, "File not found: vexctrser.exe . ")
                + FORMATO_DIAG % ("Dec 01 10:00:00", "upd_tls", 5, "html_check", 1, "INVALID  {\n\t\"a\": 1\n} . ")
                + "Dec 01 10:00:01 # linha de outra forma\n"
                + FORMATO_DIAG % ("Dec 01 10:00:02", "chk_syslog", 0, "silent_comfirm", 0, "Request failed . "))
        relatorio = json.loads(suporte(self, "pacote", "--json", self.pacote_silencioso(diag)).saida)
        checks = relatorio["logDiag"]["checksFalhos"]
        self.assertEqual([(c["hora"], c["teste"], c["numero"], c["acao"], c["resultado"]) for c in checks], [
            ("Nov 30 09:00:00", "chk_tls", 1, "files", 0),
            ("Dec 01 10:00:00", "upd_tls", 5, "html_check", 1),
            ("Dec 01 10:00:02", "chk_syslog", 0, "silent_comfirm", 0)])
        self.assertEqual(checks[1]["mensagem"], "INVALID  {\n\t\"a\": 1\n} . ")
        self.assertEqual([c["mensagemUsuario"] for c in checks], [
            "Falha na validação do ambiente TLS.",
            "Um antivírus pode ter bloqueado ou alterado as informações do request.", ""])
        self.assertEqual(relatorio["logDiag"]["linhasNaoReconhecidas"], ["Dec 01 10:00:01 # linha de outra forma"])
        self.assertEqual(relatorio["logDiag"]["linhas"], 6)
        # None of them is of this silent run, which writes no diag line.
        self.assertEqual([c["daUltimaRodada"] for c in checks], [False, False, False])
        texto = suporte(self, "pacote", os.path.join(self.pasta, ZIP_PADRAO)).saida
        self.assertIn("    mensagem: INVALID  {\\n\t\"a\": 1\\n} . \n", texto)
        self.assertIn("    usuário:  (nenhuma)\n", texto)

    def test_pacote_sem_extratos(self):
        caminho = self.pacote_silencioso(FORMATO_DIAG % ("Dec 01 10:00:00", "chk_tls", 1, "files", 0, "x . "),
                                         saida=False, dump=False)
        r = suporte(self, "pacote", "--json", caminho)
        self.assertEqual(r.codigo, 0, r.erros)
        relatorio = json.loads(r.saida)
        self.assertEqual(relatorio["ausentes"], ["outPutFileDiag.log", "dumpDiag.log"])
        self.assertEqual(relatorio["extratos"], {"outPutFileDiag.log": None, "dumpDiag.log": None})
        self.assertIn("  outPutFileDiag.log   ausente do pacote", suporte(self, "pacote", caminho).saida)

    def test_o_que_nao_e_pacote(self):
        caminho = self.pacote_silencioso(FORMATO_DIAG % ("Dec 01 10:00:00", "chk_tls", 1, "files", 0, "x . "))
        with open(caminho, "rb") as arquivo:
            bytes_zip = arquivo.read()

        def arquivo(nome, conteudo):
            destino = os.path.join(self.pasta, nome)
            with open(destino, "wb") as f:
                f.write(conteudo)
            return destino

        outro = os.path.join(self.pasta, "outro.zip")
        with zipfile.ZipFile(outro, "w") as z:
            z.writestr("leia-me.txt", "nada de logs aqui\n")
        casos = [
            (os.path.join(self.pasta, "logs", "vexdiagnose.data"), "não é um arquivo zip"),
            (arquivo("sem-assinatura.zip", b"XX" + bytes_zip[2:len(bytes_zip) // 2]), "não é um arquivo zip"),
            (outro, "não é um pacote de suporte: não tem nenhuma das entradas vexdiagnose.log"),
            (os.path.join(self.pasta, "nao-existe.zip"), "o arquivo não existe"),
            (self.pasta, "é uma pasta"),
        ]
        for caminho_caso, motivo in casos:
            with self.subTest(arquivo=os.path.basename(caminho_caso)):
                for opcoes in ([], ["--json"]):
                    r = suporte(self, "pacote", *(opcoes + [caminho_caso]))
                    self.assertEqual((r.codigo, r.saida), (1, ""))
                    self.assertIn("%s: %s" % (caminho_caso, motivo), r.erros)

    def test_entrada_corrompida(self):
        caminho = self.pacote_silencioso(FORMATO_DIAG % ("Dec 01 10:00:00", "chk_tls", 1, "files", 0, "x . "))
        with zipfile.ZipFile(caminho) as z:
            info = z.getinfo("vexdiagnose.data")
        with open(caminho, "r+b") as arquivo:
            # The local header: 30 bytes, then the name and the extra field.
            arquivo.seek(info.header_offset + 26)
            tamanhos = arquivo.read(4)
            inicio = info.header_offset + 30 + int.from_bytes(tamanhos[:2], "little") + int.from_bytes(tamanhos[2:], "little")
            arquivo.seek(inicio + info.compress_size // 2)
            byte = arquivo.read(1)
            arquivo.seek(inicio + info.compress_size // 2)
            arquivo.write(bytes([byte[0] ^ 0x55]))
        r = suporte(self, "pacote", "--json", caminho)
        self.assertEqual(r.codigo, 3, r.erros)
        relatorio = json.loads(r.saida)
        self.assertTrue(any("vexdiagnose.data" in p for p in relatorio["problemas"]), relatorio["problemas"])
        # The rest of the bundle is still reported.
        self.assertEqual(len(relatorio["logDiag"]["checksFalhos"]), 1)
        self.assertIn("Problemas na leitura:", suporte(self, "pacote", caminho).saida)

    def pacote_de_taxas(self):
        """A bundle of a silent run on a PDV whose one server failed every connection of
        the last hour: its three rate checks fail, its sends pass."""
        ambiente = pdv.criar_pdv(self.pasta, valores={
            "psk_keys": embaralhador.embaralhar(embaralhador.chave_psk(), pdv.ID_PADRAO)})
        instalacao = pdv.pasta_instalacao(ambiente["PROGRAMFILES(X86)"])
        embaralhador.escrever_crypto(instalacao, embaralhador.configuracao(["srv1.exemplo:443"], saida="saida.log"),
                                     int(pdv.ID_PADRAO))
        falha = "s_connect: srv1.exemplo:443 falhou: tempo esgotado"
        enviado = "SSL_write: 512 bytes sent to socket, sent to TLS, 0 byte(s) pendentes"
        log_cliente.escrever_log(os.path.join(instalacao, "saida.log"),
                                 [(1500, falha), (1400, enviado), (1200, falha), (1000, enviado), (600, falha)],
                                 cabecalho="inicio do log")
        os.makedirs(os.path.join(self.pasta, "logs"), exist_ok=True)
        with open(os.path.join(self.pasta, "logs", "vexdiagnose.diag"), "w") as arquivo:
            arquivo.write(FORMATO_DIAG % ("Dec 01 10:00:00", "chk_tls", 1, "files", 0, "x . "))
        with coletor.ColetorUdp() as c:
            ambiente.update(self.configurar(hostColetorSyslog=c.endereco))
            r = self.executar("-s", ambiente=ambiente)
        self.assertEqual(r.codigo, 0)
        return os.path.join(self.pasta, ZIP_PADRAO)

    def test_rodada_silenciosa_com_tres_taxas_falhas(self):
        caminho = self.pacote_de_taxas()
        r = suporte(self, "pacote", "--json", caminho)
        self.assertEqual(r.codigo, 0, r.erros)
        relatorio = json.loads(r.saida)
        self.assertEqual(relatorio["problemas"], [])
        self.assertEqual(relatorio["origemChecks"], "datagramas do log de dados")
        with zipfile.ZipFile(caminho) as z:
            main = z.read("vexdiagnose.log")
            datagramas = [e["mensagem"] for e in entradas_do_zip(z) if e["nivel"] == "SYSLOG"]
        # Every check of the run, in order, as its main log tells them apart.
        checks = relatorio["checks"]
        self.assertEqual([(c["teste"], c["acao"], c["passou"], c["causa"]) for c in checks],
                         checks_do_log_principal(main))
        # One per datagram but the arrival check's probes and the end record.
        campos = [re.search(r'DIAGNOSE\[\d+\]: "([^"]*)","(\d+)","([^"]*)","(-?\d+)"', d).groups() for d in datagramas]
        self.assertEqual([(c["teste"], str(c["numero"]), c["acao"], str(c["resultado"])) for c in checks],
                         [f for f in campos if f[0] != "tst_end" and f[2] != "silent_test"])
        taxas = [c for c in checks if c["teste"] in ("srv_tls", "srv_end")]
        self.assertEqual([(c["teste"], c["acao"], c["resultado"], c["passou"]) for c in taxas], [
            ("srv_tls", "8h", 0, False), ("srv_tls", "2h", 0, False), ("srv_tls", "30m", 0, False),
            ("srv_end", "8h", 100, True), ("srv_end", "2h", 100, True), ("srv_end", "30m", 100, True)])
        for c in taxas[:3]:
            self.assertEqual(c["mensagem"], "INVALID  srv1.exemplo:443 . ")
            self.assertEqual(c["causa"]["codigo"], "conexoes_falhando")
            self.assertIn("srv1.exemplo:443", c["causa"]["texto"])
        self.assertEqual({c["causa"] is None for c in checks if c["passou"]}, {True})
        self.assertEqual({c["causa"] is not None for c in checks if not c["passou"]}, {True})

        texto = suporte(self, "pacote", caminho).saida
        falhos = sum(1 for c in checks if not c["passou"])
        self.assertIn("Checks da última rodada: %d, %d falho(s) (de: datagramas do log de dados)\n"
                      % (len(checks), falhos), texto)
        linhas = texto.split("\n")
        for acao in ("8h", "2h", "30m"):
            indice = next(i for i, l in enumerate(linhas) if l.endswith("  srv_tls %s  resultado 0  FALHOU" % acao))
            self.assertEqual(linhas[indice + 1], "    mensagem: INVALID  srv1.exemplo:443 . ")
            self.assertTrue(linhas[indice + 2].startswith("    causa:    (conexoes_falhando) "), linhas[indice + 2])
        # The diag log's only line is of an earlier interactive run.
        self.assertIn("Checks falhos (log diag): 1, 0 desta rodada", texto)

    def test_ids_e_entradas_que_faltam(self):
        original = self.pacote_de_taxas()
        outro_id = os.path.join(self.pasta, "vxe-999.zip")
        shutil.copy(original, outro_id)
        renomeado = os.path.join(self.pasta, "anexo.zip")
        shutil.copy(original, renomeado)
        with zipfile.ZipFile(original) as z:
            linhas_extrato = len(linhas_do_zip(z, "outPutFileDiag.log"))
        casos = [
            (original, []),
            # Renamed without an id: the datagrams and the name the program gave agree.
            (renomeado, []),
            (outro_id, ["o nome do arquivo diz o id 999, mas os datagramas do log de dados dizem %s" % pdv.ID_PADRAO,
                        "o nome do arquivo diz o id 999, mas o programa deu ao pacote o nome %s" % ZIP_PADRAO]),
            (reescrever_zip(original, os.path.join(self.pasta, "sem-diag.zip"), sem=["vexdiagnose.diag"]),
             ["falta a entrada vexdiagnose.diag, que o programa sempre põe no pacote"]),
            (reescrever_zip(original, os.path.join(self.pasta, "sem-extrato.zip"), sem=["outPutFileDiag.log"]),
             ["falta a entrada outPutFileDiag.log: a execução cortou %d linhas do log do cliente para ela"
              % linhas_extrato]),
        ]
        self.assertGreater(linhas_extrato, 0)
        for caminho, problemas in casos:
            with self.subTest(arquivo=os.path.relpath(caminho, self.pasta)):
                r = suporte(self, "pacote", "--json", caminho)
                self.assertEqual(r.codigo, 3 if problemas else 0, r.erros)
                relatorio = json.loads(r.saida)
                self.assertEqual(relatorio["problemas"], problemas)
                texto = suporte(self, "pacote", caminho).saida
                for problema in problemas:
                    self.assertIn("\n  %s\n" % problema, texto)
        # This PDV's dump.log does not exist: its extract is not missed.
        self.assertEqual(relatorio["logDados"]["ultimaExecucao"]["linhasDosExtratos"],
                         {"outPutFileDiag.log": linhas_extrato, "dumpDiag.log": None})

    def test_zip_truncado(self):
        original = self.pacote_de_taxas()
        intacto = json.loads(suporte(self, "pacote", "--json", original).saida)
        with open(original, "rb") as arquivo:
            bytes_zip = arquivo.read()
        with zipfile.ZipFile(original) as z:
            infos = sorted(z.infolist(), key=lambda i: i.header_offset)
            central = z.start_dir
        fluxo = reescrever_zip(original, os.path.join(self.pasta, "fluxo.zip"), fluxo=True)
        with open(fluxo, "rb") as arquivo:
            bytes_fluxo = arquivo.read()
        with zipfile.ZipFile(fluxo) as z:
            central_fluxo = z.start_dir
            terceira = sorted(z.infolist(), key=lambda i: i.header_offset)[2]
            # Inside the third entry's data, wherever its size puts the middle.
            meio_fluxo = terceira.header_offset + 30 + len(terceira.filename) + terceira.compress_size // 2

        def cortado(nome, dados, tamanho):
            destino = os.path.join(self.pasta, nome)
            with open(destino, "wb") as arquivo:
                arquivo.write(dados[:tamanho])
            return destino

        meio = infos[2].header_offset + 30 + len(infos[2].filename) + infos[2].compress_size // 2
        casos = [
            # Cut inside the central directory: every entry is whole.
            (cortado("diretorio.zip", bytes_zip, central + 10), len(infos), None),
            (cortado("fim.zip", bytes_zip, len(bytes_zip) - 1), len(infos), None),
            # Cut inside the third entry's data.
            (cortado("meio.zip", bytes_zip, meio), 3, infos[2].filename),
            # Each entry's sizes after its data, as a zip written to a pipe.
            (cortado("fluxo-diretorio.zip", bytes_fluxo, central_fluxo + 10), len(infos), None),
            (cortado("fluxo-meio.zip", bytes_fluxo, meio_fluxo), 3, infos[2].filename),
        ]
        for caminho, quantas, cortada in casos:
            with self.subTest(arquivo=os.path.basename(caminho)):
                r = suporte(self, "pacote", "--json", caminho)
                self.assertEqual(r.codigo, 3, r.erros)
                relatorio = json.loads(r.saida)
                self.assertTrue(relatorio["truncado"])
                self.assertTrue(relatorio["problemas"][0].startswith(
                    "o zip está truncado (um anexo cortado no caminho?): termina em %d bytes" % os.path.getsize(caminho)),
                    relatorio["problemas"])
                entradas = relatorio["entradas"]
                self.assertEqual([e["nome"] for e in entradas], [i.filename for i in infos[:quantas]])
                for e, info in zip(entradas, infos):
                    if e["nome"] == cortada:
                        self.assertFalse(e["inteira"])
                        self.assertTrue(any(p.startswith("a entrada %s não pôde ser lida até o fim (o zip termina "
                                                          "dentro desta entrada" % cortada)
                                            for p in relatorio["problemas"]), relatorio["problemas"])
                    else:
                        self.assertEqual((e["inteira"], e["tamanho"], e["comprimido"] > 0),
                                         (True, info.file_size, True), e)
                if cortada is None:
                    # All there: the same report as the whole zip's.
                    for chave in ("checks", "execucao", "logDiag", "logDados", "extratos", "idTls"):
                        self.assertEqual(relatorio[chave], intacto[chave], chave)
                    self.assertEqual(len(relatorio["problemas"]), 1, relatorio["problemas"])
                else:
                    # What the cut kept of the entries before it is still read (how much
                    # of the cut entry itself comes back depends on how it compressed).
                    if cortada != "vexdiagnose.diag":
                        self.assertEqual(relatorio["logDiag"], intacto["logDiag"])
                    self.assertEqual(relatorio["extratos"]["outPutFileDiag.log"],
                                     intacto["extratos"]["outPutFileDiag.log"])
                    self.assertIn("falta a entrada vexdiagnose.log, que o programa sempre põe no pacote",
                                  relatorio["problemas"])
                texto = suporte(self, "pacote", caminho)
                self.assertEqual(texto.codigo, 3)
                self.assertIn("ATENÇÃO:        zip truncado, sem o diretório central", texto.saida)
                if cortada:
                    self.assertRegex(texto.saida, r"\n  %s +\d+ +\d+  cortada: \d+ bytes comprimidos no arquivo\n"
                                     % re.escape(cortada))
        # A whole entry of a cut zip is checked against its CRC like any other: a byte
        # changed in a stored entry is caught by nothing else.
        guardado = os.path.join(self.pasta, "guardado.zip")
        with zipfile.ZipFile(original) as z, zipfile.ZipFile(guardado, "w", zipfile.ZIP_STORED) as novo:
            for info in infos:
                novo.writestr(info.filename, z.read(info.filename))
        with zipfile.ZipFile(guardado) as z:
            diag = z.getinfo("vexdiagnose.diag")
            fim_guardado = z.start_dir
        with open(guardado, "rb") as arquivo:
            danificado = bytearray(arquivo.read()[:fim_guardado])
        danificado[diag.header_offset + 30 + len(diag.filename) + 20] ^= 0x01
        caminho = cortado("danificado.zip", bytes(danificado), len(danificado))
        relatorio = json.loads(suporte(self, "pacote", "--json", caminho).saida)
        self.assertIn("a entrada vexdiagnose.diag não pôde ser lida até o fim (CRC errado); o resumo vai até a linha 1",
                      relatorio["problemas"])
        # Cut before its first header is whole: nothing is left to read, but it is told
        # as a cut zip.
        caminho = cortado("cabecalho.zip", bytes_zip, 20)
        r = suporte(self, "pacote", caminho)
        self.assertEqual((r.codigo, r.saida), (1, ""))
        self.assertIn("%s: é um zip truncado (20 bytes) sem nenhuma entrada legível: o cabeçalho local da entrada 1 "
                      "está cortado" % caminho, r.erros)

    def test_uso(self):
        casos = [
            ([], 2), (["ajuda"], 0), (["desconhecido"], 2), (["pacote"], 2), (["pacote", "--xml", "a.zip"], 2),
            (["pacote", "a.zip", "b.zip"], 2), (["dados"], 2), (["dados", "--nivel", "DEBUG", "x"], 2),
            (["dados", "--nivel"], 2), (["dados", "--funcao", ",", "x"], 2), (["config", "x"], 2),
            (["config", "--id", "0", "x"], 2), (["config", "--id", "12a", "x"], 2), (["config", "--id", "5"], 2),
            (["config", "--id", "99999999999", "x"], 2),
        ]
        for argumentos, codigo in casos:
            with self.subTest(argumentos=argumentos):
                r = suporte(self, *argumentos)
                self.assertEqual(r.codigo, codigo, r.erros)
                self.assertIn("uso:" if codigo == 0 else "vexdiagnose-suporte", r.saida + r.erros)


class TesteLinhaDeComando(TesteComPasta):
    """What was asked for (the usage, the version) goes to standard output with exit 0; a
    wrong command line to standard error with exit 2, with the usage that fits it."""

    def test_ajuda_e_versao(self):
        geral = suporte(self)
        self.assertEqual((geral.codigo, geral.saida), (2, ""))
        self.assertTrue(geral.erros.startswith("uso: vexdiagnose-suporte COMANDO"), geral.erros)
        # Each command's usage, as a wrong command line of its own shows it.
        uso = {}
        for comando, errado in (("dados", []), ("pacote", []), ("config", ["x"])):
            r = suporte(self, comando, *errado)
            self.assertEqual((r.codigo, r.saida), (2, ""))
            self.assertTrue(r.erros.startswith("uso: vexdiagnose-suporte %s " % comando), r.erros)
            uso[comando] = r.erros
        pedidos = [(["help"], geral.erros), (["--help"], geral.erros), (["-h"], geral.erros), (["ajuda"], geral.erros)]
        for comando in uso:
            pedidos += [(["help", comando], uso[comando]), (["ajuda", comando], uso[comando]),
                        ([comando, "--help"], uso[comando]), ([comando, "-h"], uso[comando])]
        # Asked for among other arguments, even ones that would be refused.
        pedidos += [(["dados", "--nivel", "DEBUG", "x.data", "--help"], uso["dados"]),
                    (["pacote", "--json", "a.zip", "b.zip", "-h"], uso["pacote"]),
                    (["config", "--id", "0", "--help"], uso["config"])]
        for argumentos, esperado in pedidos:
            with self.subTest(argumentos=argumentos):
                r = suporte(self, *argumentos)
                self.assertEqual((r.codigo, r.saida, r.erros), (0, esperado, ""))
        errados = [
            (["help", "nada"], "comando desconhecido: nada\n" + geral.erros),
            (["nada", "--help"], "comando desconhecido: nada\n" + geral.erros),
            (["help", "ação"], "comando desconhecido: ação\n" + geral.erros),
            (["help", "日本😀"], "comando desconhecido: 日本😀\n" + geral.erros),
            (["help", "dados", "pacote"], "um comando só: pacote\n" + geral.erros),
            (["--version", "dados"], "--version não leva argumentos: dados\n"),
        ]
        for argumentos, esperado in errados:
            with self.subTest(argumentos=argumentos):
                r = suporte(self, *argumentos)
                self.assertEqual((r.codigo, r.saida, r.erros), (2, "", "vexdiagnose-suporte: " + esperado))

    def test_versao_e_a_que_o_programa_registra(self):
        execucao = self.executar("-s")
        primeira = execucao.linhas_main()[0]
        self.assertTrue(primeira.startswith("versao "), primeira)
        r = suporte(self, "--version")
        self.assertEqual((r.codigo, r.saida, r.erros), (0, "vexdiagnose-suporte %s\n" % primeira[len("versao "):], ""))


class TesteConfig(TesteComPasta):
    def crypto(self, texto, id_tls=pdv.ID_PADRAO):
        instalacao = os.path.join(self.pasta, "instalacao")
        embaralhador.escrever_crypto(instalacao, texto, int(id_tls))
        return os.path.join(instalacao, "crypto.txt")

    def test_servidores_e_saida(self):
        caminho = self.crypto(embaralhador.configuracao(["srv1.example:443", "srv2.example:8443", "10.0.0.9:443"],
                                                        saida="logs\\saida.log"))
        r = suporte(self, "config", "--id", pdv.ID_PADRAO, caminho)
        self.assertEqual(r.codigo, 0, r.erros)
        self.assertEqual(r.saida, "Configuração de %s decifrada com o id %s\n  servidores (3):\n"
                                  "    srv1.example:443\n    srv2.example:8443\n    10.0.0.9:443\n"
                                  "  arquivo de saída: logs\\saida.log\n" % (caminho, pdv.ID_PADRAO))
        # The same file as the real program reads it: its chk_cfg crypto check passes.
        os.makedirs(os.path.join(self.pasta, "pdv"))
        ambiente = pdv.criar_pdv(os.path.join(self.pasta, "pdv"))
        shutil.copy(caminho, pdv.pasta_instalacao(ambiente["PROGRAMFILES(X86)"]))
        with coletor.ColetorUdp() as c:
            ambiente.update(self.configurar(hostColetorSyslog=c.endereco))
            execucao = self.executar("-s", ambiente=ambiente)
            datagramas = c.esperar(sum(1 for e in execucao.dados() if e["nivel"] == "SYSLOG"), limite=10)
        self.assertTrue(any(b'"chk_cfg","3","crypto","1"' in d for d in datagramas), datagramas)

    def test_sem_final_de_linha_e_saida_recusada(self):
        texto = embaralhador.configuracao(["a:1"], saida="..\\..\\fora.log")
        instalacao = os.path.join(self.pasta, "instalacao")
        embaralhador.escrever_crypto(instalacao, texto, 4242, final="")
        r = suporte(self, "config", "--id", "4242", os.path.join(instalacao, "crypto.txt"))
        self.assertEqual(r.codigo, 0, r.erros)
        self.assertIn("  servidores (1):\n    a:1\n", r.saida)
        self.assertIn("  arquivo de saída: nenhum", r.saida)
        # Why, in the words of the configuration reader itself.
        self.assertIn("aviso de parseConnectConfig(): valor de output fora da pasta do cliente recusado: ..\\..\\fora.log",
                      r.erros)

    def test_recusas(self):
        certo = self.crypto(embaralhador.configuracao(["s:1"]))
        sem_palavras = self.crypto("connect=s:1\noutput=o.log\n")
        def arquivo(nome, conteudo):
            destino = os.path.join(self.pasta, nome)
            with open(destino, "wb") as f:
                f.write(conteudo)
            return destino
        casos = [
            (certo, "999", "o id 999 não decifra %s: o texto decifrado não é Base64" % certo),
            (sem_palavras, pdv.ID_PADRAO, "o id %s não decifra" % pdv.ID_PADRAO),
            (arquivo("texto.txt", b"connect=s:1\nfailover=1\n"), "5", "não está na forma embaralhada"),
            (arquivo("curto.txt", b"623/566\n"), "1", "curto demais"),
            (arquivo("vazio.txt", b""), "1", "curto demais"),
            (arquivo("gigante.txt", b"99999999999999999999999/1/2/3/4\n"), "1", "não pôde ser decifrado"),
            (os.path.join(self.pasta, "nao-existe.txt"), "1", "não foi possível abrir"),
            (self.pasta, "1", "não foi possível abrir"),
        ]
        for caminho, id_tls, motivo in casos:
            with self.subTest(arquivo=os.path.basename(caminho), id=id_tls):
                r = suporte(self, "config", "--id", id_tls, caminho)
                self.assertEqual((r.codigo, r.saida), (1, ""))
                self.assertIn(motivo, r.erros)
        # A field beyond 64 bits is told by the descrambling itself.
        r = suporte(self, "config", "--id", "1", os.path.join(self.pasta, "gigante.txt"))
        self.assertIn("erro de desencriptarEDecriptarBase64(): campo 0 fora do intervalo de 64 bits", r.erros)

    def test_forma_da_psk(self):
        id_tls = pdv.ID_PADRAO
        casos = [
            (embaralhador.chave_psk("pdv", 48), id_tls, 0, "psk: forma correta (nome de 3 caracteres, \":\" e chave de 48)"),
            (embaralhador.chave_psk("pdv", 47), id_tls, 1, "chave de 47 caracteres depois do \":\" (esperados 48)"),
            (embaralhador.chave_psk("pdv", 49), id_tls, 1, "chave de 49 caracteres"),
            ("k" * 48, id_tls, 0, "psk: forma correta (chave de 48 caracteres, sem nome)"),
            ("k" * 30, id_tls, 1, "sem \":\" e 30 caracteres"),
            ("a:b:" + "c" * 46, id_tls, 0, "chave de 48)"),  # measured after the first colon
            (embaralhador.chave_psk("pdv", 48), "7", 1, "psk: forma INCORRETA: o id 7 não a decifra (id errado"),
        ]
        for chave, id_usado, codigo, trecho in casos:
            embaralhada = embaralhador.embaralhar(chave, id_tls)
            segredo = chave.split(":", 1)[-1]
            for argumentos, entrada in ((["--psk", embaralhada], None), (["--psk=-"], (embaralhada + "\r\n").encode())):
                with self.subTest(chave=chave[:8], id=id_usado, entrada=entrada is not None):
                    r = suporte(self, "config", "--id", id_usado, *argumentos, entrada=entrada)
                    self.assertEqual(r.codigo, codigo, r.saida + r.erros)
                    self.assertIn(trecho, r.saida)
                    self.assertNotIn(segredo, r.saida + r.erros)
        # With the configuration, both verdicts; a wrong key fails the whole command.
        caminho = self.crypto(embaralhador.configuracao(["s:1"]))
        r = suporte(self, "config", "--id", id_tls, "--psk", embaralhador.embaralhar("x:" + "1" * 47, id_tls), caminho)
        self.assertEqual(r.codigo, 1)
        self.assertIn("  servidores (1):\n    s:1\n", r.saida)
        self.assertIn("psk: forma INCORRETA", r.saida)


@unittest.skipUnless(SUPORTE_WINDOWS and PROGRAMA_NATIVO,
                     "needs the Windows support program under Wine and the native main program")
class TesteDoisProgramasDeSuporte(TesteComPasta):
    """The Windows support program beside the native one (suporte() compares their answers)
    on the data logs and bundles of both main programs: the native one's LF lines and the
    Windows one's CR LF lines."""

    def rodar_nativo(self, ambiente):
        env = pdv.aplicar_ambiente(dict(os.environ), ambiente)
        subprocess.run([PROGRAMA_NATIVO, "-s"], cwd=self.pasta, env=env, capture_output=True, timeout=120,
                       check=True)

    def rodar_windows(self, ambiente):
        self.assertEqual(self.executar("-s", ambiente=ambiente).codigo, 0)

    def test_dados_pacote_e_config_dos_dois_programas(self):
        for nome, rodar, com_cr in (("native", self.rodar_nativo, False), ("Windows", self.rodar_windows, True)):
            with self.subTest(nome):
                shutil.rmtree(self.pasta)
                os.makedirs(os.path.join(self.pasta, "logs"))
                ambiente = pdv.criar_pdv(self.pasta)
                instalacao = preparar_cliente(self.pasta, ambiente)
                with open(os.path.join(self.pasta, "logs", "vexdiagnose.diag"), "w") as arquivo:
                    arquivo.write(FORMATO_DIAG % ("Dec 01 10:00:00", "chk_tls", 1, "files", 0, "x . "))
                rodar(ambiente)
                dados = os.path.join(self.pasta, "logs", "vexdiagnose.data")
                with open(dados, "rb") as arquivo:
                    conteudo = arquivo.read()
                self.assertEqual(conteudo.count(b"\r\n"), conteudo.count(b"\n") if com_cr else 0)
                zip_pdv = os.path.join(self.pasta, ZIP_PADRAO)
                casos = [
                    (["dados", dados], None, 0),
                    (["dados", "--nivel", "ERROR,WARNING,SYSLOG", dados], None, 0),
                    (["dados", "-"], conteudo, 0),
                    (["dados", zip_pdv], None, 1),
                    (["pacote", zip_pdv], None, 0),
                    (["pacote", "--json", zip_pdv], None, 0),
                    (["config", "--id", pdv.ID_PADRAO, os.path.join(instalacao, "crypto.txt")], None, 0),
                ]
                for argumentos, entrada, codigo in casos:
                    r = suporte(self, *argumentos, entrada=entrada)
                    self.assertEqual(r.codigo, codigo, (argumentos, r.erros))
                    self.assertTrue(r.saida if codigo == 0 else r.erros, argumentos)


if __name__ == "__main__":
    unittest.main()
