"""The demo's silent part, as `./dev demo` runs it: the summary names every check of
the silent list, the poor server fails, the bundle exists."""
import os
import subprocess
import sys
import unittest

from apoio import AQUI, PROGRAMA, TesteComPasta

DEMO = os.path.join(AQUI, "..", "tools", "demo.py")

LISTA_SILENTE = [
    ("chk_syslog", "silent_comfirm"), ("chk_tls", "files"), ("chk_tls", "reg_key"), ("chk_tls", "stt"),
    ("chk_ws", "postws"), ("chk_ws", "wsresult"), ("chk_cfg", "crypto"), ("chk_cfg", "psk"),
    ("srv_tls", "8h"), ("srv_tls", "2h"), ("srv_tls", "30m"), ("srv_end", "8h"), ("srv_end", "2h"),
    ("srv_end", "30m"), ("upd_tls", "html_check"),
]


class TesteDemo(TesteComPasta):
    def test_resumo_da_demo(self):
        env = dict(os.environ)
        env.pop("DISPLAY", None)
        r = subprocess.run([sys.executable, DEMO, "--programa", PROGRAMA, "--pasta", os.path.join(self.pasta, "pdv")],
                           capture_output=True, text=True, timeout=300, env=env)
        self.assertEqual(r.returncode, 0, r.stdout + r.stderr)
        linhas = r.stdout.splitlines()
        tabela = [l.split(None, 4) for l in linhas if l.startswith("  ") and len(l.split()) >= 4]
        vistos = {(c[0], c[1]): c[3] for c in tabela if len(c) >= 4}
        for check in LISTA_SILENTE:
            self.assertIn(check, vistos, r.stdout)
        ruins = [l for l in linhas if "FAILED" in l]
        self.assertEqual(len(ruins), 3, r.stdout)
        self.assertTrue(all("srv2.vexdemo.com.br:443" in l and l.split()[0] == "srv_tls" for l in ruins), r.stdout)
        self.assertTrue(any(l.startswith("  srv_tls") and "srv1.vexdemo.com.br:443" in l and "passed" in l
                            for l in linhas))
        self.assertIn("19 check results, 3 failed:", linhas)
        # Each failure with its likely cause: the second server's connections.
        causas = [l.strip() for l in linhas if l.startswith("    Causa provável (")]
        self.assertEqual(len(causas), 3, r.stdout)
        for causa in causas:
            self.assertTrue(causa.startswith("Causa provável (conexoes_falhando): as conexões do cliente com "
                                             "srv2.vexdemo.com.br:443 estão falhando: "), causa)
        pacote = [l for l in linhas if l.startswith("support bundle: ")]
        self.assertEqual(len(pacote), 1)
        caminho = pacote[0].split(": ", 1)[1]
        self.assertTrue(os.path.isfile(caminho), r.stdout)
        self.assertTrue(caminho.endswith("vxe-314159.zip"))
        self.assertEqual(subprocess.run(["unzip", "-tq", caminho], capture_output=True).returncode, 0)


if __name__ == "__main__":
    unittest.main()
