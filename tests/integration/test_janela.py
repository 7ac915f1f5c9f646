"""The real window on a virtual X screen: what it shows, where it sits, the start
button driven with the pointer, and how it closes. Screenshots stay in the build
folder (janela/). Under Wine the same tests drive the Windows program's window, and
also count the Direct3D device's resets."""
import os
import shutil
import time
import unittest

from apoio import PASTA_MAQUINAS, PREFIXO_MODELO, PROGRAMA_VISTO, SOB_WINE, TesteComPasta, _mensagens, wine
from apoio_janela import (ALTURA_LINHA, AZUL, AZUL_SOB_MOUSE, CINZA, FUNDO, MOLDURA, PRETO, TAMANHO_CLIENTE, VERDE,
                          VERMELHO, Janela, TelaVirtual, esperar, linhas_de_texto, texto_confere)

# The fixture makers of tests/tools, which apoio puts on the path.
import ler_log_dados  # noqa: E402
import pdv  # noqa: E402
import servicos  # noqa: E402

# Layout of the results screen in window coordinates: the button sits at x 580 on the
# line below the 500-pixel results window, which starts at the window's padding.
BOTAO = (580, 512, 200, 50)
MEIO_DO_BOTAO = (680, 537)
# Where the failure message goes: left of the button, three lines of text.
AVISO = (8, 512, 560, 42)
# The notice area's first line (the failure message, a run's progress, or the line of
# a run that passed everything), and right under the message's three lines the cause,
# up to three lines of eighty glyphs left of the button.
LINHA_AVISO = (8, 512)
LINHA_CAUSA = (8, 512 + 3 * ALTURA_LINHA)
LETRAS_POR_LINHA = 80
LINHAS_DA_CAUSA = 3
BARRA_DE_ROLAGEM = (79, 79, 79)  # the scrollbar's grab
MENSAGEM_DE_FALHA = "FALHA NOS TESTES. FOI GERADO UM PONTO ZIP CONTENDO OS LOGS PARA ANEXO NO CHAMADO"
TUDO_PASSOU = "Todos os testes passaram."
# Started as from a Windows path, so that the message names a folder (under Wine the
# path is the program's own Z: path).
ARGV0_WINDOWS = PROGRAMA_VISTO if SOB_WINE else "C:\\PDV\\Diagnostico\\vexdiagnose.exe"
RELATORIOS_DE_SANITIZADOR = ("AddressSanitizer", "LeakSanitizer", "runtime error", "UndefinedBehaviorSanitizer")


def sem_relatorio(teste, janela):
    erros = janela.erros()
    for marca in RELATORIOS_DE_SANITIZADOR:
        teste.assertNotIn(marca, erros)


def faixas(imagem, cor, x):
    """The runs of rows (y0, y1) where column x has the colour: one per table row."""
    saida, inicio = [], None
    for y in range(imagem.altura):
        igual = imagem.pixel(x, y) == cor
        if igual and inicio is None:
            inicio = y
        elif not igual and inicio is not None:
            saida.append((inicio, y - 1))
            inicio = None
    if inicio is not None:
        saida.append((inicio, imagem.altura - 1))
    return saida


class TesteJanela(TesteComPasta):
    def setUp(self):
        super().setUp()
        self.pdv = os.path.join(self.pasta, "pdv")
        os.makedirs(self.pdv)

    def tela(self, largura=1280, altura=1024):
        tela = TelaVirtual(self.pasta, largura, altura)
        self.addCleanup(tela.parar)
        return tela

    def abrir(self, tela, ambiente, **opcoes):
        janela = Janela(tela, self.pasta, ambiente, teste=self, **opcoes)
        self.addCleanup(janela.encerrar)
        return janela

    def fechar(self, janela):
        janela.fechar()
        self.assertEqual(janela.esperar_fim(), 0)
        sem_relatorio(self, janela)

    def main_log(self):
        with open(os.path.join(self.pasta, "logs", "vexdiagnose.log"), "rb") as arquivo:
            return _mensagens(arquivo.read())

    def dados(self):
        """The messages of the data log."""
        caminho = os.path.join(self.pasta, "logs", "vexdiagnose.data")
        if not os.path.exists(caminho):
            return []
        return [ler_log_dados.analisar(e)["mensagem"] for e in ler_log_dados.ler_entradas(caminho)]

    def assertFundoEmVolta(self, imagem):
        """The clear colour fills everything outside the fixed 800 x 600 main window."""
        largura, altura = imagem.largura, imagem.altura
        self.assertGreater(min(largura - 800, altura - 600), 0, "no room around the main window")
        direita = imagem.recorte(800, 0, largura - 800, altura)
        baixo = imagem.recorte(0, 600, largura, altura - 600)
        self.assertEqual(direita.conta(FUNDO), direita.largura * direita.altura)
        self.assertEqual(baixo.conta(FUNDO), baixo.largura * baixo.altura)
        self.assertNotEqual(imagem.pixel(400, 300), FUNDO)
        self.assertNotEqual(imagem.pixel(799, 599), FUNDO)


class TesteSemCliente(TesteJanela):
    def test_so_o_aviso_com_o_fundo_em_volta(self):
        tela = self.tela()
        ambiente = pdv.criar_pdv(self.pdv, sem_chave=True, sem_pasta=True)
        janela = self.abrir(tela, ambiente)
        self.assertEqual(janela.titulo(), "VexDiagnose")
        self.assertEqual(janela.geometria()[2:], TAMANHO_CLIENTE)
        imagem = janela.esperar_captura(
            "sem_cliente", lambda i: i.pixel(801, 300) == FUNDO and i.recorte(0, 0, 800, 80).claros() > 0,
            "no notice drawn")
        self.assertFundoEmVolta(imagem)
        for cor in (AZUL, AZUL_SOB_MOUSE, CINZA, VERMELHO, VERDE):
            self.assertEqual(imagem.conta(cor), 0, cor)
        # Two lines of large type at the top, nothing else in the window.
        texto = imagem.recorte(0, 0, 800, 100)
        linhas = [y for y in range(texto.altura) if texto.recorte(0, y, 800, 1).claros()]
        self.assertGreater(linhas[-1] - linhas[0], 40, "two lines at twice the default font")
        self.assertEqual(imagem.recorte(0, 100, 800, 495).claros(), 0)

        # Where the button would be, a click starts nothing.
        janela.clicar(*MEIO_DO_BOTAO)
        time.sleep(0.5)
        depois = janela.captura("sem_cliente_clique")
        self.assertEqual(depois.conta(CINZA) + depois.conta(AZUL_SOB_MOUSE), 0)
        self.fechar(janela)
        self.assertNotIn("button click", self.dados())
        self.assertNotIn("INICIANDO TESTE", " ".join(self.main_log()))

    def test_centrada_na_tela_principal(self):
        # Outer size 810 x 635, centred by integer halves truncated toward zero: a screen
        # smaller than the window puts its corner off the screen. Windows keeps a window
        # no taller than the screen and its frame (Wine: 612 on a 600-line screen), and
        # the centring works from the size the system gave. The X window is the client
        # area inside the frame.
        casos = [((1280, 1024), (235, 194), (810, 635)), ((1024, 768), (107, 66), (810, 635)),
                 ((800, 600), (-5, -6), (810, 612)) if SOB_WINE else ((800, 600), (-5, -17), (810, 635))]
        ambiente = pdv.criar_pdv(self.pdv, sem_chave=True, sem_pasta=True)
        for (largura, altura), posicao, externo in casos:
            with self.subTest(tela=(largura, altura)):
                if SOB_WINE:
                    # A machine of its own per screen: Wine keeps the screen size it
                    # first saw in the machine's registry.
                    self.maquina.encerrar()
                    self.maquina = wine.MaquinaWine(PREFIXO_MODELO, PASTA_MAQUINAS)
                tela = TelaVirtual(self.pasta, largura, altura)
                try:
                    janela = Janela(tela, self.pasta, ambiente, teste=self)
                    try:
                        cliente = (posicao[0] + MOLDURA[0], posicao[1] + MOLDURA[1],
                                   externo[0] - MOLDURA[0] - MOLDURA[2], externo[1] - MOLDURA[1] - MOLDURA[3])
                        self.assertEqual(janela.geometria(), cliente)
                        self.fechar(janela)
                    finally:
                        janela.encerrar()
                finally:
                    tela.parar()

    def test_aumentada_mostra_o_fundo_em_volta(self):
        tela = self.tela()
        ambiente = pdv.criar_pdv(self.pdv, sem_chave=True, sem_pasta=True)
        ambiente["VEXDIAGNOSE_CONTAR_RESETS"] = "1"
        janela = self.abrir(tela, ambiente)
        janela.esperar_captura("antes_de_aumentar", lambda i: i.pixel(801, 300) == FUNDO, "no frame drawn")
        antes = janela.resets()
        janela.mudar_tamanho(1000, 800)
        esperar(lambda: janela.geometria()[2:] == (1000, 800), mensagem="the window kept its size")
        imagem = janela.esperar_captura(
            "aumentada", lambda i: i.largura == 1000 and i.pixel(990, 790) == FUNDO, "no frame at the new size")
        self.assertFundoEmVolta(imagem)
        if SOB_WINE:
            # The window's creation already sized the back buffer once, to the client
            # area; the resize costs exactly one more reset, to the new size, however
            # many size messages Wine sent for it.
            self.assertEqual(antes, [(1, TAMANHO_CLIENTE[0], TAMANHO_CLIENTE[1])])
            esperar(lambda: len(janela.resets()) > 1, mensagem="no reset after the resize")
            time.sleep(1)  # many frames, time for a second reset to show
            depois = janela.resets()
            print("device resets: %d at start, %d after one resize" % (len(antes), len(depois)))
            self.assertEqual(depois, antes + [(2, 1000, 800)])
        self.fechar(janela)
        if SOB_WINE:
            self.assertEqual(len(janela.resets()), 2)


class TesteSemTela(TesteComPasta):
    def test_sem_display_sai_e_diz_por_que(self):
        casos = [
            ({"DISPLAY": None, "WAYLAND_DISPLAY": None}, "DISPLAY"),
            # A display that nobody serves.
            ({"DISPLAY": ":65000", "WAYLAND_DISPLAY": None}, ":65000"),
        ]
        for ambiente, motivo in casos:
            with self.subTest(motivo=motivo):
                if SOB_WINE:
                    # Wine falls back to a display driver that makes no window; the
                    # program names the call that failed, with no stale error code.
                    self.maquina.usar_tela(ambiente["DISPLAY"])
                    ambiente, motivo = {}, "CreateWindowExW falhou sem dizer por quê"
                r = self.executar(ambiente=ambiente, tempo_limite=60)
                self.assertEqual(r.codigo, 0)
                erros = r.erros.decode("utf-8").splitlines()
                self.assertEqual(len(erros), 1, erros)
                self.assertTrue(erros[0].startswith("VexDiagnose: não foi possível abrir a janela: "), erros[0])
                self.assertIn(motivo, erros[0])
                self.assertNotIn("button click", r.mensagens_dados())


class TesteJanelaComCliente(TesteJanela):
    """What the tests of a PDV with the client share: the button, the rows, the notice
    area read from the screenshots, the logs."""

    def assertBotao(self, imagem, cor):
        caixa = imagem.caixa(cor)
        self.assertIsNotNone(caixa, "no button of colour %s" % (cor,))
        x0, y0, x1, y1, _ = caixa
        x, y, largura, altura = BOTAO
        for obtido, esperado in ((x0, x), (y0, y), (x1, x + largura - 1), (y1, y + altura - 1)):
            self.assertLessEqual(abs(obtido - esperado), 1, caixa)

    def largura_do_rotulo(self, imagem):
        caixa = imagem.recorte(*BOTAO).caixa(PRETO)
        return 0 if caixa is None else caixa[2] - caixa[0] + 1

    def linhas_da_tabela(self, imagem):
        # Column 0's cells are coloured across; x 20 is inside the first column.
        verdes = faixas(imagem, VERDE, 20)
        vermelhas = faixas(imagem, VERMELHO, 20)
        return verdes, vermelhas

    def checks_do_log(self):
        """(checks run, checks failed) by the main and diag logs."""
        main = self.main_log()
        caminho = os.path.join(self.pasta, "logs", "vexdiagnose.diag")
        diag = []
        if os.path.exists(caminho):
            with open(caminho, "rb") as arquivo:
                diag = _mensagens(arquivo.read())
        return sum(1 for m in main if m.startswith("INICIANDO TESTE: ")), len(diag)

    def causa_do_log(self):
        """(code, text) of the last likely cause in the main log."""
        causas = [m for m in self.main_log() if m.startswith("Causa provável (")]
        self.assertTrue(causas, "no likely cause in the main log")
        codigo, texto = causas[-1][len("Causa provável ("):].split("): ", 1)
        return codigo, texto

    def linha_do_aviso(self, imagem, linhas=1):
        return linhas_de_texto(imagem, LINHA_AVISO[0], LINHA_AVISO[1], linhas, LETRAS_POR_LINHA)

    def assertProgresso(self, imagem, posicao, teste, acao):
        self.assertIsNone(texto_confere((self.linha_do_aviso(imagem), "Executando %d de 14: %s %s" % (
            posicao, teste, acao))))

    def assertFalhaComCausa(self, imagem, argv0):
        """The failure message with the folder of argv0, and under it the likely cause
        the main log names: whole, or its beginning when it scrolls."""
        pasta = argv0.rsplit("\\", 1)[0] if "\\" in argv0 else ""
        mensagem = MENSAGEM_DE_FALHA + (" " + pasta if pasta else "")
        _, causa = self.causa_do_log()
        linhas_causa = linhas_de_texto(imagem, LINHA_CAUSA[0], LINHA_CAUSA[1], LINHAS_DA_CAUSA, LETRAS_POR_LINHA)
        self.assertTrue(linhas_causa[0], "no cause under the failure message")
        # A cause longer than its three lines gets a scrollbar at the area's right.
        x, y = LINHA_CAUSA
        rola = imagem.recorte(x + LETRAS_POR_LINHA * 7 - 20, y, 24, LINHAS_DA_CAUSA * ALTURA_LINHA).conta(
            BARRA_DE_ROLAGEM) > 0
        if len(causa) < LETRAS_POR_LINHA:
            self.assertFalse(rola, "a short cause scrolls")
        self.assertIsNone(texto_confere((self.linha_do_aviso(imagem, 3), mensagem),
                                        (linhas_causa, "Causa provável: " + causa, not rola)))

    def com_servicos(self, roteiro=None, **chaves):
        """The environment of a healthy PDV whose settings name the services stand-in
        (started here with the switches of roteiro), chaves replacing settings."""
        s = servicos.Servicos(os.path.join(self.pasta, "pki"), roteiro)
        s.iniciar()
        self.addCleanup(s.parar)
        configuracoes = servicos.configuracoes_para(s.endereco, s.pki)
        configuracoes.update(chaves)
        ambiente = self.configurar(**configuracoes)
        ambiente.update(pdv.criar_pdv(self.pdv))
        for nome in ("http_proxy", "https_proxy", "HTTPS_PROXY", "ALL_PROXY", "all_proxy", "VEXDIAGNOSE_SENHA_CHAVE"):
            ambiente[nome] = None
        return ambiente

    def rodar_ate_a_falha(self, janela, nome, recortada=False):
        """Clicks the button and waits for the run's red row with the button back; the
        screenshot of that."""
        janela.esperar_captura(nome + "_parado", lambda i: i.conta(AZUL) > 0, "no blue button")
        janela.clicar(*MEIO_DO_BOTAO)
        esperar(lambda: "button click" in self.dados(), mensagem="the click was not seen")
        janela.afastar()
        return janela.esperar_captura_estavel(nome, lambda i: i.conta(VERMELHO) > 0 and i.conta(AZUL) > 0,
                                              "no red row", recortada=recortada)


class TesteComCliente(TesteJanelaComCliente):
    def test_clique_roda_os_testes_e_mostra_as_linhas(self):
        tela = self.tela()
        janela = self.abrir(tela, pdv.criar_pdv(self.pdv), reter_saida=True)
        parada = janela.esperar_captura("pdv_parado", lambda i: i.conta(AZUL) > 0, "no blue button")
        self.assertBotao(parada, AZUL)
        self.assertFundoEmVolta(parada)
        self.assertEqual(self.linhas_da_tabela(parada), ([], []))
        largura_parado = self.largura_do_rotulo(parada)
        janela.apontar(*MEIO_DO_BOTAO)
        sob_mouse = janela.esperar_captura("pdv_sob_o_mouse", lambda i: i.conta(AZUL_SOB_MOUSE) > 0,
                                           "no hovered colour")
        self.assertBotao(sob_mouse, AZUL_SOB_MOUSE)
        self.assertEqual(sob_mouse.conta(AZUL), 0)

        # The run's first line to the standard output will wait until it is let go.
        janela.saida.reter()
        janela.clicar(*MEIO_DO_BOTAO)
        rodando = janela.esperar_captura(
            "pdv_executando",
            lambda i: i.conta(CINZA) > 0 and self.largura_do_rotulo(i) > largura_parado,
            "no grey EXECUTANDO TESTES... button")
        self.assertBotao(rodando, CINZA)
        self.assertEqual(self.linhas_da_tabela(rodando), ([], []))
        # The worker is held in its first check, which it announced before starting it.
        self.assertProgresso(rodando, 1, "chk_tls", "files")
        self.assertIn("button click", self.dados())
        janela.afastar()

        janela.saida.soltar()
        feita = janela.esperar_captura(
            "pdv_resultados", lambda i: i.conta(AZUL) > 0 and i.conta(VERDE) > 0, "no rows after the run")
        self.assertBotao(feita, AZUL)
        self.assertEqual(self.largura_do_rotulo(feita), largura_parado)
        verdes, vermelhas = self.linhas_da_tabela(feita)
        rodados, falhos = self.checks_do_log()
        self.assertEqual((len(verdes) + len(vermelhas), len(vermelhas)), (rodados, falhos))
        self.assertGreaterEqual(len(verdes), 1)
        self.assertIn("Tempo total de execucao dos testes", " ".join(self.main_log()))
        if vermelhas:
            self.assertFalhaComCausa(feita, PROGRAMA_VISTO)
        else:
            self.assertIsNone(texto_confere((self.linha_do_aviso(feita, 3), TUDO_PASSOU)))
        self.fechar(janela)

    def test_pdv_quebrado_mostra_a_linha_vermelha_e_o_aviso(self):
        tela = self.tela()
        faltando = [n for n in pdv.ARQUIVOS_DO_CLIENTE if n != "dezavevuz.exe"]
        ambiente = pdv.criar_pdv(self.pdv, arquivos=faltando)
        argv0 = ARGV0_WINDOWS
        janela = self.abrir(tela, ambiente, argv0=argv0)
        parada = janela.esperar_captura("pdv_quebrado_parado", lambda i: i.conta(AZUL) > 0, "no blue button")
        self.assertEqual(parada.recorte(*AVISO).claros(), 0)
        janela.clicar(*MEIO_DO_BOTAO)
        esperar(lambda: "button click" in self.dados(), mensagem="the click was not seen")
        janela.afastar()
        feita = janela.esperar_captura(
            "pdv_quebrado", lambda i: i.conta(VERMELHO) > 0 and i.conta(AZUL) > 0, "no red row")
        verdes, vermelhas = self.linhas_da_tabela(feita)
        # The files are the first check: the run stops there.
        self.assertEqual((len(verdes), len(vermelhas)), (0, 1))
        self.assertEqual(self.checks_do_log(), (1, 1))
        aviso = feita.recorte(*AVISO)
        for linha in range(3):
            self.assertGreater(aviso.recorte(0, linha * 13, 560, 13).claros(), 0, "message line %d" % linha)
        # Under the message, wrapped, the cause: the missing file.
        self.assertEqual(self.causa_do_log()[0], "arquivos_ausentes")
        self.assertFalhaComCausa(feita, argv0)
        self.assertBotao(feita, AZUL)
        self.assertIn("Argumento 0: " + argv0, self.dados())
        self.fechar(janela)

    def contagem(self, mensagem):
        return sum(1 for m in self.dados() if m == mensagem)

    def test_cada_clique_rapido_ou_lento_comeca_uma_rodada(self):
        # A quick click (a tap on a touch screen) comes and goes between two frames; the
        # press after it, quick or held, must start a run too. The PDV's runs stop at
        # their first check, so each is over in a moment: every click falls on an idle
        # button.
        # A click whose pointer moves on right behind the release counts too: the frame
        # that sees the release must see it where it happened.
        RAPIDO, LENTO = 0, 0.5
        casos = [("three quick clicks", [RAPIDO, RAPIDO, RAPIDO]),
                 ("a quick click, then a slow one", [RAPIDO, LENTO]),
                 ("clicks whose pointer moves on at once",
                  [(RAPIDO, "botao"), (LENTO, "botao"), (RAPIDO, "janela"), (LENTO, "janela")])]
        tela = self.tela()
        faltando = [n for n in pdv.ARQUIVOS_DO_CLIENTE if n != "dezavevuz.exe"]
        ambiente = pdv.criar_pdv(self.pdv, arquivos=faltando)
        for nome, cliques in casos:
            with self.subTest(nome):
                # Each sequence on a program of its own, with logs of its own.
                shutil.rmtree(os.path.join(self.pasta, "logs"), ignore_errors=True)
                janela = Janela(tela, self.pasta, ambiente, teste=self)
                try:
                    # The pointer may still be where the last sequence left it.
                    janela.esperar_captura("cliques_parado", lambda i: i.conta(AZUL) + i.conta(AZUL_SOB_MOUSE) > 0,
                                           "no blue button")
                    for n, clique in enumerate(cliques, 1):
                        segurar, saindo = clique if isinstance(clique, tuple) else (clique, None)
                        janela.clicar(*MEIO_DO_BOTAO, segurar=segurar, saindo=saindo)
                        esperar(lambda: self.contagem("button click") >= n, tempo=15,
                                mensagem="click %d (%s%s) started no run" % (
                                    n, "quick" if segurar == RAPIDO else "slow", ", moving off the " + {"botao": "button", "janela": "window"}[saindo] if saindo else ""))
                        # Over when its zip is made; the button is back on the next frame.
                        esperar(lambda: self.contagem("fim do zip") >= n, mensagem="run %d never ended" % n)
                        cor = AZUL if saindo else AZUL_SOB_MOUSE
                        janela.esperar_captura(
                            "cliques_%d" % n, lambda i: i.conta(cor) > 0 and i.conta(CINZA) == 0,
                            "the button did not come back after run %d" % n)
                    time.sleep(0.5)  # time for a run that should not be
                    self.assertEqual(self.contagem("button click"), len(cliques))
                    # One check per run, and it failed.
                    self.assertEqual(self.checks_do_log(), (len(cliques), len(cliques)))
                    janela.afastar()
                    self.fechar(janela)
                finally:
                    janela.encerrar()

    def test_rodada_lenta_mostra_onde_esta_e_depois_a_causa(self):
        # The update service accepts and then says nothing: its first check waits out
        # the connection limit, time for screenshots of where the run is.
        tela = self.tela()
        ambiente = self.com_servicos({"silencio": {"update": "antes"}}, tempoLimiteConexaoSegundos="6",
                                     tempoLimiteTransferenciaSegundos="12")
        janela = self.abrir(tela, ambiente, argv0=ARGV0_WINDOWS)
        janela.esperar_captura("lenta_parada", lambda i: i.conta(AZUL) > 0, "no blue button")
        janela.clicar(*MEIO_DO_BOTAO)

        def progresso(imagem):
            if imagem.conta(VERMELHO):
                raise AssertionError("the run ended without showing where it was")
            return texto_confere((self.linha_do_aviso(imagem), "Executando 4 de 14: chk_ws postws")) is None
        rodando = janela.esperar_captura("lenta_executando", progresso, "no progress line of the update check")
        self.assertBotao(rodando, CINZA)
        self.assertEqual(self.linhas_da_tabela(rodando), ([], []))
        # The progress line is the notice area's only one.
        self.assertEqual(self.linha_do_aviso(rodando, 3)[1:], [[], []])
        janela.afastar()
        feita = janela.esperar_captura("lenta_feita", lambda i: i.conta(VERMELHO) > 0 and i.conta(AZUL) > 0,
                                       "no red row")
        verdes, vermelhas = self.linhas_da_tabela(feita)
        self.assertEqual((len(verdes), len(vermelhas)), (3, 1))
        self.assertEqual(self.checks_do_log(), (4, 1))
        self.assertFalhaComCausa(feita, ARGV0_WINDOWS)
        self.fechar(janela)

    def test_fechar_durante_a_rodada_termina_na_hora(self):
        tela = self.tela()
        janela = self.abrir(tela, pdv.criar_pdv(self.pdv), reter_saida=True)
        janela.esperar_captura("fechar_parado", lambda i: i.conta(AZUL) > 0, "no blue button")
        janela.saida.reter()
        janela.clicar(*MEIO_DO_BOTAO)
        janela.esperar_captura("fechar_executando", lambda i: i.conta(CINZA) > 0, "no grey button")
        # The worker is held in the middle of its first check.
        inicio = time.monotonic()
        janela.fechar()
        self.assertEqual(janela.esperar_fim(tempo=30), 0)
        print("closed during a run: the process ended %.2f s after the close request" % (time.monotonic() - inicio))
        sem_relatorio(self, janela)
        self.assertNotIn("Tempo total de execucao dos testes", " ".join(self.main_log()))


class TesteCausasNaJanela(TesteJanelaComCliente):
    """The two failures the README shows, each after a run on a healthy PDV: the update
    check fails, and the window names the likely cause under the failure message. The
    window alone is kept as NOME-janela.png beside the screenshots
    (tools/imagens-janela.sh copies them to docs/)."""

    def causa_na_janela(self, nome, codigo, roteiro=None, **chaves):
        tela = self.tela()
        janela = self.abrir(tela, self.com_servicos(roteiro, **chaves), argv0=ARGV0_WINDOWS)
        feita = self.rodar_ate_a_falha(janela, nome, recortada=True)
        self.assertEqual(self.causa_do_log()[0], codigo)
        verdes, vermelhas = self.linhas_da_tabela(feita)
        self.assertEqual((len(verdes), len(vermelhas)), (3, 1))
        self.assertFalhaComCausa(feita, ARGV0_WINDOWS)
        self.assertBotao(feita, AZUL)
        self.fechar(janela)

    def test_senha_errada_da_chave(self):
        self.causa_na_janela("causa_senha_errada", "certificado_do_cliente", senhaChaveClienteUpdate="nao-e-esta")

    def test_proxy_que_intercepta(self):
        # A proxy that opens the TLS itself presents a certificate of its own CA.
        self.causa_na_janela("causa_proxy", "certificado_do_servidor", {"outra_ca": ["update"]})


if __name__ == "__main__":
    unittest.main()
