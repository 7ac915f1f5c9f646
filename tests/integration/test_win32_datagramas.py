"""The Windows program under Wine and the native program, run in silent mode on the same
scratch PDVs, send the same datagrams, case for case (all but the time of day)."""
import os
import shutil
import subprocess
import time
import unittest

from apoio import SOB_WINE, TesteComPasta, caminho_visto
from coletor import ColetorUdp, analisar_datagrama  # tests/tools, put on the path by apoio

import pdv

PROGRAMA_NATIVO = os.environ.get("VEXDIAGNOSE_BIN_NATIVO")


def esperar_silencio(coletor, pausa=0.3, limite=5):
    """Every datagram of a run that has ended: waits until none arrived for a pause."""
    fim = time.monotonic() + limite
    visto = -1
    while len(coletor.datagramas) != visto and time.monotonic() < fim:
        visto = len(coletor.datagramas)
        time.sleep(pausa)
    return [d for _, d in coletor.datagramas]


@unittest.skipUnless(SOB_WINE and PROGRAMA_NATIVO, "needs the Windows program under Wine and the native one")
class TesteMesmosDatagramas(TesteComPasta):
    def rodar_nativo(self, ambiente):
        env = pdv.aplicar_ambiente(dict(os.environ), ambiente)
        subprocess.run([PROGRAMA_NATIVO, "-s"], cwd=self.pasta, env=env, capture_output=True, timeout=120,
                       check=True)

    def rodar_windows(self, ambiente):
        r = self.executar("-s", ambiente=ambiente)
        self.assertEqual(r.codigo, 0)

    def datagramas(self, rodar, ambiente, programas):
        """The datagrams of one silent run, each as its fields without the time; a
        path the Windows program composed is given back in its Linux form."""
        shutil.rmtree(os.path.join(self.pasta, "logs"), ignore_errors=True)
        os.makedirs(os.path.join(self.pasta, "logs"))
        with ColetorUdp() as coletor:
            configuracao = self.configurar(hostColetorSyslog=coletor.endereco)
            rodar(dict(ambiente, **configuracao))
            recebidos = esperar_silencio(coletor)
        campos = []
        for dados in recebidos:
            d = analisar_datagrama(dados)
            self.assertIsNotNone(d, dados)
            del d["hora"], d["base64"]
            d["mensagem"] = d["mensagem"].replace(caminho_visto(programas), programas)
            campos.append(d)
        return campos

    def test_mesmos_datagramas_nos_mesmos_pdvs(self):
        casos = [
            ("healthy, 64-bit key", {}),
            ("plain 32-bit key, folder under PROGRAMFILES", dict(chave=pdv.CHAVE_32, programas_x86=False)),
            ("REGEDIT4 file", dict(versao_reg=4)),
            ("values missing", dict(ausentes=["port", "psk_keys", "stt"])),
            ("client not active, text outside ASCII", dict(valores={"stt": "Inativo", "code": "São Paulo"})),
            ("program files missing", dict(arquivos=["libcurl.dll", "7za.exe"])),
            ("no installation folder", dict(sem_pasta=True)),
        ]
        for nome, opcoes in casos:
            with self.subTest(nome):
                shutil.rmtree(self.pasta)
                os.makedirs(self.pasta)
                ambiente = pdv.criar_pdv(self.pasta, **opcoes)
                programas = os.path.join(self.pasta, "Arquivos de Programas")
                nativos = self.datagramas(self.rodar_nativo, ambiente, programas)
                windows = self.datagramas(self.rodar_windows, ambiente, programas)
                self.assertTrue(nativos)
                self.assertEqual({d["id"] for d in nativos}, {pdv.ID_PADRAO})
                self.assertEqual(windows, nativos)


if __name__ == "__main__":
    unittest.main()
