"""The Windows programs as files: the main program a 32-bit GUI program, the support
program a 32-bit console program, both needing nothing on the PDV but Windows itself."""
import os
import re
import subprocess
import unittest

from apoio import PROGRAMA, SOB_WINE

SUPORTE = os.environ.get("VEXDIAGNOSE_SUPORTE")
# Each program with its subsystem, as `file` names it.
PROGRAMAS = [(PROGRAMA, "GUI"), (SUPORTE, "console")]

# DLLs every Windows has in its system folder; the window adds the graphics ones.
DLLS_DO_SISTEMA = {
    "kernel32.dll", "advapi32.dll", "ws2_32.dll", "msvcrt.dll", "user32.dll", "gdi32.dll",
    "shell32.dll", "ole32.dll", "crypt32.dll", "bcrypt.dll", "d3d9.dll", "dwmapi.dll", "imm32.dll",
    "winmm.dll", "iphlpapi.dll",
}


@unittest.skipUnless(SOB_WINE, "looks at the Windows programs")
class TesteProgramaWindows(unittest.TestCase):
    def test_pe32_intel_80386_de_janela_e_de_console(self):
        for programa, subsistema in PROGRAMAS:
            with self.subTest(programa=programa):
                self.assertTrue(programa and os.path.isfile(programa), programa)
                descricao = subprocess.run(["file", "-b", programa], capture_output=True, text=True, check=True,
                                           timeout=30).stdout
                self.assertTrue(descricao.startswith("PE32 executable (%s) Intel 80386" % subsistema), descricao)

    def test_importam_so_dlls_do_sistema(self):
        for programa, _ in PROGRAMAS:
            with self.subTest(programa=programa):
                self.assertTrue(programa and os.path.isfile(programa), programa)
                cabecalhos = subprocess.run(["i686-w64-mingw32-objdump", "-p", programa], capture_output=True,
                                            text=True, check=True, timeout=60).stdout
                dlls = {d.lower() for d in re.findall(r"DLL Name: (\S+)", cabecalhos)}
                # The program's own core always needs the kernel, the registry and Winsock.
                self.assertTrue({"kernel32.dll", "advapi32.dll", "ws2_32.dll"} <= dlls, dlls)
                self.assertEqual(dlls - DLLS_DO_SISTEMA, set())


if __name__ == "__main__":
    unittest.main()
