"""The Windows program as a file: a 32-bit GUI program that needs nothing on the PDV
but Windows itself."""
import re
import subprocess
import unittest

from apoio import PROGRAMA, SOB_WINE

# DLLs every Windows has in its system folder; the window adds the graphics ones.
DLLS_DO_SISTEMA = {
    "kernel32.dll", "advapi32.dll", "ws2_32.dll", "msvcrt.dll", "user32.dll", "gdi32.dll",
    "shell32.dll", "ole32.dll", "crypt32.dll", "bcrypt.dll", "d3d9.dll", "dwmapi.dll", "imm32.dll",
    "winmm.dll", "iphlpapi.dll",
}


@unittest.skipUnless(SOB_WINE, "looks at the Windows program")
class TesteProgramaWindows(unittest.TestCase):
    def test_pe32_intel_80386_com_janela(self):
        descricao = subprocess.run(["file", "-b", PROGRAMA], capture_output=True, text=True, check=True,
                                   timeout=30).stdout
        self.assertTrue(descricao.startswith("PE32 executable (GUI) Intel 80386"), descricao)

    def test_importa_so_dlls_do_sistema(self):
        cabecalhos = subprocess.run(["i686-w64-mingw32-objdump", "-p", PROGRAMA], capture_output=True, text=True,
                                    check=True, timeout=60).stdout
        dlls = {d.lower() for d in re.findall(r"DLL Name: (\S+)", cabecalhos)}
        # The program's own core always needs the kernel, the registry and Winsock.
        self.assertTrue({"kernel32.dll", "advapi32.dll", "ws2_32.dll"} <= dlls, dlls)
        self.assertEqual(dlls - DLLS_DO_SISTEMA, set())


if __name__ == "__main__":
    unittest.main()
