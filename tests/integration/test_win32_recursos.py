"""The Windows programs' conventions, read back from the built files with Debian's tools:
the large address space and the subsystem in the PE header (objdump), the version in
the file's properties (windres), the manifest and the icon (wrestool, icotool); and
the window on a screen of 144 DPI, which the manifest's DPI awareness leaves to the
program to scale."""
import os
import re
import subprocess
import tempfile
import unittest
import xml.etree.ElementTree as ET

from apoio import PROGRAMA, SOB_WINE, TesteComPasta
from apoio_janela import AZUL, AZUL_SOB_MOUSE, FUNDO, MOLDURA, TAMANHO_EXTERNO, Janela, TelaVirtual, esperar

import ler_log_dados  # noqa: E402
import pdv  # noqa: E402

SUPORTE = os.environ.get("VEXDIAGNOSE_SUPORTE")
# Each program, its file name and its subsystem as objdump names it.
PROGRAMAS = [(PROGRAMA, "vexdiagnose.exe", "Windows GUI"), (SUPORTE, "vexdiagnose-suporte.exe", "Windows CUI")]

# The Windows versions the manifest declares, by the ids Windows gives them.
SISTEMAS = {
    "{e2011457-1546-43c5-a5fe-008deee3d3f0}": "Vista",
    "{35138b9a-5d96-4fbd-8e2d-a2440225f93a}": "7",
    "{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}": "8",
    "{1f676c76-80e1-4239-95bb-83d0f6d0da78}": "8.1",
    "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}": "10 and 11",
}
ASM_V1 = "{urn:schemas-microsoft-com:asm.v1}"
ASM_V3 = "{urn:schemas-microsoft-com:asm.v3}"
COMPATIBILIDADE = "{urn:schemas-microsoft-com:compatibility.v1}"
CONFIGURACOES_2005 = "{http://schemas.microsoft.com/SMI/2005/WindowsSettings}"
# Brazilian Portuguese, the language of every text of the program.
PORTUGUES_DO_BRASIL = 0x0416


def rodar(*comando):
    return subprocess.run(list(comando), capture_output=True, check=True, timeout=120).stdout


def cabecalho(programa):
    return rodar("i686-w64-mingw32-objdump", "-p", programa).decode()


def recurso(programa, tipo, nome=None):
    """A resource's bytes as the file holds them (wrestool)."""
    return rodar("wrestool", "-x", "--raw", "--type=%d" % tipo, *(["--name=%d" % nome] if nome else []), programa)


def versao_do_programa(teste):
    """The version the support program gives for --version under Wine: the one the main
    program writes at the top of its main log."""
    r = teste.maquina.executar([SUPORTE, "--version"], capture_output=True, timeout=120)
    teste.assertEqual((r.returncode, r.stderr), (0, b""))
    m = re.fullmatch(rb"vexdiagnose-suporte (\d+)\.(\d+)\.(\d+)\.(\d+)\n", r.stdout)
    teste.assertIsNotNone(m, r.stdout)
    return tuple(int(n) for n in m.groups())


@unittest.skipUnless(SOB_WINE, "looks at the Windows programs")
class TesteCabecalho(unittest.TestCase):
    def test_grande_espaco_de_enderecos_e_o_subsistema(self):
        for programa, _, subsistema in PROGRAMAS:
            with self.subTest(programa=programa):
                texto = cabecalho(programa)
                m = re.search(r"^Characteristics 0x([0-9a-f]+)\n((?:\t.*\n)+)", texto, re.M)
                self.assertIsNotNone(m, texto[:2000])
                # IMAGE_FILE_LARGE_ADDRESS_AWARE: 4 GB for a 32-bit process on 64-bit Windows.
                self.assertTrue(int(m.group(1), 16) & 0x20, m.group(0))
                self.assertIn("large address aware", m.group(2))
                self.assertRegex(texto, r"\nSubsystem\s+0000000[23]\s+\(%s\)\n" % subsistema)


@unittest.skipUnless(SOB_WINE, "looks at the Windows programs")
class TesteRecursos(TesteComPasta):
    def test_versao_das_propriedades_e_a_do_programa(self):
        versao = versao_do_programa(self)
        texto = ".".join(str(n) for n in versao)
        for programa, arquivo, _ in PROGRAMAS:
            with self.subTest(programa=programa):
                rc = rodar("i686-w64-mingw32-windres", "-i", programa, "-O", "rc").decode("latin-1")
                m = re.search(r"^1 VERSIONINFO\n(.*?)^END\n", rc, re.M | re.S)
                self.assertIsNotNone(m, "no version resource")
                bloco = m.group(1)
                for campo in ("FILEVERSION", "PRODUCTVERSION"):
                    numeros = re.search(r"^ %s (\d+), (\d+), (\d+), (\d+)$" % campo, bloco, re.M)
                    self.assertIsNotNone(numeros, bloco)
                    self.assertEqual(tuple(int(n) for n in numeros.groups()), versao, campo)
                # FILETYPE VFT_APP: a program, not a library.
                self.assertRegex(bloco, r"\n FILETYPE 0x1\n")
                valores = dict(re.findall(r'^\s+VALUE "(\w+)", L?"([^"]*)"$', bloco, re.M))
                self.assertEqual({k: valores.get(k) for k in ("FileVersion", "ProductVersion", "ProductName",
                                                              "OriginalFilename", "InternalName")},
                                 {"FileVersion": texto, "ProductVersion": texto, "ProductName": "VexDiagnose",
                                  "OriginalFilename": arquivo, "InternalName": arquivo[:-len(".exe")]})
                self.assertTrue(valores.get("FileDescription", "").startswith("VexDiagnose: "), valores)
                # Strings and translation in Brazilian Portuguese, UTF-16 (code page 1200).
                self.assertRegex(bloco, r'BLOCK "%04X04B0"' % PORTUGUES_DO_BRASIL)
                self.assertRegex(bloco, r'VALUE "Translation", 0x%x, 1200\n' % PORTUGUES_DO_BRASIL)

    def test_manifesto_sem_elevacao_ciente_do_dpi_e_dos_sistemas(self):
        versao = ".".join(str(n) for n in versao_do_programa(self))
        for programa, _, _ in PROGRAMAS:
            with self.subTest(programa=programa):
                # The process's manifest is resource 1 of type RT_MANIFEST (24).
                raiz = ET.fromstring(recurso(programa, 24, 1))
                self.assertEqual(raiz.tag, ASM_V1 + "assembly")
                identidade = raiz.find(ASM_V1 + "assemblyIdentity")
                self.assertEqual((identidade.get("version"), identidade.get("processorArchitecture")),
                                 (versao, "x86"))
                niveis = raiz.findall(".//%strustInfo/%ssecurity/%srequestedPrivileges/%srequestedExecutionLevel"
                                      % ((ASM_V3,) * 4))
                self.assertEqual([(n.get("level"), n.get("uiAccess")) for n in niveis], [("asInvoker", "false")])
                dpi = raiz.findall(".//%sapplication/%swindowsSettings/%sdpiAware"
                                   % (ASM_V3, ASM_V3, CONFIGURACOES_2005))
                self.assertEqual([d.text for d in dpi], ["true"])
                ids = [s.get("Id") for s in raiz.findall(".//%sapplication/%ssupportedOS"
                                                         % (COMPATIBILIDADE, COMPATIBILIDADE))]
                self.assertEqual(sorted(ids), sorted(SISTEMAS))

    def test_icone_em_quatro_tamanhos(self):
        icones = []
        for programa, _, _ in PROGRAMAS:
            with self.subTest(programa=programa):
                # The group icon (type 14), which Explorer shows, with the images it names.
                with tempfile.NamedTemporaryFile(suffix=".ico", dir=self.pasta) as ico:
                    ico.write(rodar("wrestool", "-x", "--type=14", "--name=1", programa))
                    ico.flush()
                    lista = rodar("icotool", "-l", ico.name).decode()
                    imagens = [(int(l), int(a), int(b)) for l, a, b in re.findall(
                        r"--width=(\d+) --height=(\d+) --bit-depth=(\d+)", lista)]
                    self.assertEqual(sorted(imagens), [(16, 16, 32), (32, 32, 32), (48, 48, 32), (256, 256, 32)],
                                     lista)
                    # Not blank: the 32-pixel image has the window's clear colour and white.
                    pixels = rodar("convert", "%s[%d]" % (ico.name, imagens.index((32, 32, 32))), "-alpha", "off",
                                   "-depth", "8", "rgb:-")
                    self.assertEqual(len(pixels), 32 * 32 * 3)
                    cores = {pixels[i:i + 3] for i in range(0, len(pixels), 3)}
                    self.assertIn(bytes(FUNDO), cores)
                    self.assertIn(b"\xff\xff\xff", cores)
                icones.append(recurso(programa, 3))
        # One drawing for both programs.
        self.assertEqual(icones[0], icones[1])


@unittest.skipUnless(SOB_WINE, "drives the Windows program's window")
class TesteIconeDaJanela(TesteComPasta):
    def test_a_barra_de_titulo_mostra_o_icone_do_programa(self):
        # Wine hands the window's class icons to X as _NET_WM_ICON: its images are the
        # program's own drawing (the window's clear colour in it), not the system's default.
        tela = TelaVirtual(self.pasta)
        self.addCleanup(tela.parar)
        os.makedirs(os.path.join(self.pasta, "pdv"))
        janela = Janela(tela, self.pasta, pdv.criar_pdv(os.path.join(self.pasta, "pdv"), sem_chave=True,
                                                       sem_pasta=True), teste=self)
        self.addCleanup(janela.encerrar)
        janela.esperar_captura("icone", lambda i: i.pixel(801, 300) == FUNDO, "no window drawn")
        r = tela.comando("xprop", "-id", str(janela.id), "-notype", "32c", "_NET_WM_ICON")
        valores = [int(v) for v in re.findall(r"\d+", r.stdout.decode().partition("=")[2])]
        tamanhos, cores, i = [], set(), 0
        while i + 2 <= len(valores):
            largura, altura = valores[i], valores[i + 1]
            tamanhos.append((largura, altura))
            cores.update(v & 0xFFFFFF for v in valores[i + 2:i + 2 + largura * altura] if v >> 24 == 0xFF)
            i += 2 + largura * altura
        self.assertIn((32, 32), tamanhos, r.stdout[:200])
        self.assertTrue(FUNDO[0] << 16 | FUNDO[1] << 8 | FUNDO[2] in cores,
                        "the window shows another icon than the program's (%d colours)" % len(cores))
        janela.fechar()
        self.assertEqual(janela.esperar_fim(), 0)


# A screen of 144 DPI: 150 %. The screen is laid out in 96-DPI pixels.
DPI = 144
ESCALA = DPI / 96
# The results screen's button in 96-DPI pixels (test_janela.py).
BOTAO = (580, 512, 200, 50)


@unittest.skipUnless(SOB_WINE, "drives the Windows program's window")
class TesteDpiAlto(TesteComPasta):
    """Wine tells every program the screen's real DPI, declared aware or not, where
    Windows tells one that is not 96 and stretches its window: so this shows the
    window's own scaling, and the manifest's test its declaration."""

    def abrir(self, ambiente):
        tela = TelaVirtual(self.pasta, 1600, 1200)
        self.addCleanup(tela.parar)
        # The machine's session on this screen, told the display's DPI as Windows keeps it.
        self.maquina.usar_tela(tela.display)
        self.maquina.wine("reg", "add", r"HKCU\Control Panel\Desktop", "/v", "LogPixels", "/t", "REG_DWORD",
                          "/d", str(DPI), "/f")
        janela = Janela(tela, self.pasta, ambiente, teste=self)
        self.addCleanup(janela.encerrar)
        return janela

    def dados(self):
        caminho = os.path.join(self.pasta, "logs", "vexdiagnose.data")
        if not os.path.exists(caminho):
            return []
        return [ler_log_dados.analisar(e)["mensagem"] for e in ler_log_dados.ler_entradas(caminho)]

    def test_janela_e_o_que_ela_desenha_crescem_juntos(self):
        os.makedirs(os.path.join(self.pasta, "pdv"))
        janela = self.abrir(pdv.criar_pdv(os.path.join(self.pasta, "pdv")))
        # The outer size grows by the DPI's factor, and so does Wine's frame inside it:
        # the client area holds the grown main window, and the frame no more than at 96
        # DPI grown as much.
        externo = [round(m * ESCALA) for m in TAMANHO_EXTERNO]
        moldura = [round(m * ESCALA) for m in (MOLDURA[0] + MOLDURA[2], MOLDURA[1] + MOLDURA[3])]
        cliente = janela.geometria()[2:]
        for eixo in (0, 1):
            self.assertGreaterEqual(cliente[eixo], externo[eixo] - moldura[eixo] - 2, cliente)
            self.assertLess(cliente[eixo], externo[eixo], cliente)
        imagem = janela.esperar_captura("dpi_alto", lambda i: i.conta(AZUL) > 0, "no blue button")
        # The 800 x 600 main window covers 1200 x 900 pixels, the clear colour beyond it.
        largura, altura = round(800 * ESCALA), round(600 * ESCALA)
        self.assertNotEqual(imagem.pixel(largura - 2, altura - 2), FUNDO)
        direita = imagem.recorte(largura + 1, 0, imagem.largura - largura - 1, imagem.altura)
        baixo = imagem.recorte(0, altura + 1, imagem.largura, imagem.altura - altura - 1)
        self.assertEqual(direita.conta(FUNDO), direita.largura * direita.altura)
        self.assertEqual(baixo.conta(FUNDO), baixo.largura * baixo.altura)
        # The button where the layout puts it, at 150 %.
        caixa = imagem.caixa(AZUL)
        esperado = (BOTAO[0] * ESCALA, BOTAO[1] * ESCALA, (BOTAO[0] + BOTAO[2]) * ESCALA - 1,
                    (BOTAO[1] + BOTAO[3]) * ESCALA - 1)
        for obtido, valor in zip(caixa[:4], esperado):
            self.assertLessEqual(abs(obtido - valor), 2, (caixa, esperado))

        # The pointer over the button's middle, in the screen's pixels, hovers it, and a
        # click there starts a run.
        meio = (round((BOTAO[0] + BOTAO[2] / 2) * ESCALA), round((BOTAO[1] + BOTAO[3] / 2) * ESCALA))
        janela.apontar(*meio)
        janela.esperar_captura("dpi_alto_sob_o_mouse", lambda i: i.conta(AZUL_SOB_MOUSE) > 0, "no hovered colour")
        janela.clicar(*meio)
        esperar(lambda: "button click" in self.dados(), mensagem="the click was not seen")
        janela.fechar()
        self.assertEqual(janela.esperar_fim(), 0)


if __name__ == "__main__":
    unittest.main()
