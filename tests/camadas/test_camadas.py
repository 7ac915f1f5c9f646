"""The layers' check (tools/camadas.py) on a scratch copy of the sources: it passes on
the tree as it is and fails, saying why, on each way of breaking the layering."""
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

RAIZ = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))


def acrescentar(caminho, texto):
    with open(caminho, "a", encoding="utf-8") as f:
        f.write(texto)


def trocar(caminho, antes, depois):
    with open(caminho, encoding="utf-8") as f:
        texto = f.read()
    assert antes in texto, (caminho, antes)
    with open(caminho, "w", encoding="utf-8") as f:
        f.write(texto.replace(antes, depois, 1))


class Camadas(unittest.TestCase):
    def setUp(self):
        self.pasta = tempfile.mkdtemp(prefix="vexdiag-camadas-")
        self.addCleanup(shutil.rmtree, self.pasta)
        shutil.copytree(os.path.join(RAIZ, "src"), os.path.join(self.pasta, "src"))
        os.mkdir(os.path.join(self.pasta, "tools"))
        shutil.copy(os.path.join(RAIZ, "tools", "camadas.py"), os.path.join(self.pasta, "tools"))
        for nome in ("CMakeLists.txt", "README.md"):
            shutil.copy(os.path.join(RAIZ, nome), self.pasta)

    def caminho(self, relativo):
        return os.path.join(self.pasta, relativo)

    def rodar(self, *opcoes):
        r = subprocess.run([sys.executable, self.caminho("tools/camadas.py")] + list(opcoes),
                           capture_output=True, text=True)
        return r.returncode, r.stderr

    def test_a_arvore_como_esta_passa(self):
        self.assertEqual(self.rodar(), (0, ""))

    def test_cada_quebra_falha_e_diz_qual(self):
        casos = [
            ("a call up from the loggers",
             lambda: acrescentar(self.caminho("src/log/log.cpp"), '#include "app/entrada.h"\n'),
             "log includes app, which its vex_pasta line does not name (src/log/log.cpp)"),
            ("a header-only use up, from the results model to the reporter",
             lambda: acrescentar(self.caminho("src/resultados/resultados.h"), '#include "relato/syslog.h"\n'),
             "resultados includes relato"),
            ("the results screen reaching for the runner",
             lambda: acrescentar(self.caminho("src/ui/tela_resultados.cpp"), '#include "app/executor.h"\n'),
             "ui includes app"),
            ("a folder naming one above it",
             lambda: trocar(self.caminho("CMakeLists.txt"), "vex_pasta(log        CAMADA 1 USA platform)",
                            "vex_pasta(log        CAMADA 1 USA resultados platform)"),
             "log names resultados, which is not below it"),
            ("a folder naming one it does not use",
             lambda: trocar(self.caminho("CMakeLists.txt"), "vex_pasta(bundle     CAMADA 5 USA client probes datas log platform)",
                            "vex_pasta(bundle     CAMADA 5 USA client probes settings datas log platform)"),
             "bundle names settings but includes nothing of it"),
            ("a layer number that is not one above the highest folder used",
             lambda: trocar(self.caminho("CMakeLists.txt"), "vex_pasta(suporte    CAMADA 5 ",
                            "vex_pasta(suporte    CAMADA 6 "),
             "suporte is at layer 6, but one above the highest folder it uses is 5"),
            ("a folder with no line",
             lambda: os.mkdir(self.caminho("src/novo")),
             "src/novo/ has no vex_pasta line"),
            ("a README that disagrees",
             lambda: trocar(self.caminho("README.md"), "| 1 | `log/` | platform |", "| 1 | `log/` | nothing |"),
             "README.md's layout table differs from CMakeLists.txt"),
        ]
        for nome, quebrar, motivo in casos:
            with self.subTest(nome):
                self.setUp()
                quebrar()
                codigo, saida = self.rodar()
                self.assertEqual(codigo, 1, saida)
                self.assertIn(motivo, saida)

    def test_um_circulo_de_includes_e_nomeado(self):
        # The results model and the loggers including each other, both declared so.
        acrescentar(self.caminho("src/log/log.h"), '#include "resultados/resultados.h"\n')
        trocar(self.caminho("CMakeLists.txt"), "vex_pasta(log        CAMADA 1 USA platform)",
               "vex_pasta(log        CAMADA 1 USA resultados platform)")
        codigo, saida = self.rodar()
        self.assertEqual(codigo, 1)
        self.assertIn("the folders include each other in a circle: log -> resultados -> log", saida)

    def test_readme_refeito_pela_opcao(self):
        trocar(self.caminho("CMakeLists.txt"), "vex_pasta(ui         CAMADA 3 USA resultados log platform)",
               "vex_pasta(ui         CAMADA 3 USA resultados settings log platform)")
        acrescentar(self.caminho("src/ui/tela_resultados.cpp"), '#include "settings/configuracoes.h"\n')
        self.assertIn("README.md's layout table differs", self.rodar()[1])
        self.assertEqual(self.rodar("--readme")[0], 0)
        self.assertEqual(self.rodar(), (0, ""))
        with open(self.caminho("README.md"), encoding="utf-8") as f:
            self.assertIn("| 3 | `ui/` | resultados, settings, log, platform |", f.read())

    def test_grafo_tem_cada_uso_declarado(self):
        codigo = subprocess.run([sys.executable, self.caminho("tools/camadas.py"), "--grafo"],
                                capture_output=True, text=True)
        self.assertEqual(codigo.returncode, 0)
        arestas = set(re.findall(r'"(\w+)" -> "(\w+)"', codigo.stdout))
        self.assertIn(("app", "ui"), arestas)
        self.assertIn(("relato", "web"), arestas)
        self.assertNotIn(("ui", "app"), arestas)
        self.assertNotIn(("log", "relato"), arestas)


if __name__ == "__main__":
    unittest.main()
