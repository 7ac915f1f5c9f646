"""The real program reads the client's registry values from the registry files the
fixture maker writes, as `reg export` writes them."""
import os
import shutil
import unittest

from apoio import SOB_WINE, TesteComPasta

import ler_log_dados
import pdv

AVISO_64 = ("WARNING", "validarChaveDeRegistro", 24, "Erro ao procurar a chave de 64 bits: 2")


class TesteRegistroArquivo(TesteComPasta):
    def limpar_logs(self):
        shutil.rmtree(os.path.join(self.pasta, "logs"), ignore_errors=True)

    def test_versoes_e_caminhos_da_chave(self):
        casos = [
            (5, pdv.CHAVE_64),
            (5, pdv.CHAVE_32),
            (4, pdv.CHAVE_64),
            (4, pdv.CHAVE_32),
        ]
        for versao, chave in casos:
            with self.subTest(versao=versao, chave=chave):
                self.limpar_logs()
                ambiente = pdv.criar_pdv(self.pasta, chave=chave, versao_reg=versao,
                                         valores={"code": "São Paulo"})
                r = self.executar("-s", ambiente=ambiente)
                self.assertEqual(r.codigo, 0)
                main = r.linhas_main()
                for nome in pdv.VALORES_PRESENCA + ["stt"]:
                    self.assertIn("validado a chave de registro " + nome, main)
                self.assertIn("Validation successful. Value found: Ativo . ", main)
                leituras = [(e["nivel"], e["funcao"], e["linha"], e["mensagem"]) for e in r.dados()
                            if e["funcao"] in ("validarChaveDeRegistro", "getChaveDeRegistro")]
                self.assertIn(("INFO", "getChaveDeRegistro", 72, "Valor da chave: Ativo"), leituras)
                self.assertIn(("INFO", "getChaveDeRegistro", 72, "Valor da chave: 123456"), leituras)
                # On the plain path every read first misses the 64-bit key.
                lidos = [l for l in leituras if l[2] == 72]
                self.assertGreaterEqual(len(lidos), 15)
                self.assertEqual(leituras.count(AVISO_64), len(lidos) if chave == pdv.CHAVE_32 else 0)
                self.assertFalse([e for e in r.dados() if e["funcao"] == "relatarRegistro"])
                # The narrow copy holds the units as bytes: "ã" is the one byte 0xE3.
                brutas = ler_log_dados.ler_entradas(os.path.join(self.pasta, "logs", "vexdiagnose.data"))
                self.assertEqual(sum(1 for b in brutas if b.endswith(b"# Valor da chave: S\xe3o Paulo\n")), 1)

    @unittest.skipIf(SOB_WINE, "the system's own registry has no export file to report on")
    def test_arquivo_danificado_relatado_uma_vez_na_execucao(self):
        ambiente = pdv.criar_pdv(self.pasta, versao_reg=4)
        caminho = ambiente["VEXDIAGNOSE_REGISTRY"]
        with open(caminho, "rb") as arquivo:
            linhas = arquivo.read().split(b"\r\n")
        # A damaged copy of "port" after the key line (line 4), and a value whose
        # continuation is damaged (lines 5 and 6).
        linhas[3:3] = [b'"port"=dword:xyz', b'"extra"=hex:01,\\', b'  zz']
        with open(caminho, "wb") as arquivo:
            arquivo.write(b"\r\n".join(linhas))
        r = self.executar("-s", ambiente=ambiente)
        relatos = [(e["nivel"], e["mensagem"]) for e in r.dados() if e["funcao"] == "relatarRegistro"]
        self.assertEqual(relatos, [
            ("WARNING", "arquivo de registro %s, linha 4 ignorada: valor \"port\": dword ilegível" % caminho),
            ("WARNING", "arquivo de registro %s, linha 6 ignorada: continuação ilegível; "
                        "o valor \"extra\" da linha 5 foi descartado" % caminho),
        ])
        # The good "port" further down is still read, and so is everything else.
        self.assertIn("validado a chave de registro port", r.linhas_main())
        self.assertIn("validated", r.linhas_main())

    def test_sem_arquivo_nenhuma_chave(self):
        casos = [
            {"VEXDIAGNOSE_REGISTRY": None},
            {"VEXDIAGNOSE_REGISTRY": os.path.join(self.pasta, "nao-existe.reg")},
        ]
        for ambiente in casos:
            with self.subTest(ambiente=ambiente):
                self.limpar_logs()
                r = self.executar("-s", ambiente=ambiente)
                main = r.linhas_main()
                for nome in pdv.VALORES_PRESENCA:
                    self.assertIn("falha ao encontrar a chave de registro " + nome, main)
                # Each read misses both keys.
                mensagens = r.mensagens_dados("validarChaveDeRegistro")
                leituras = r.mensagens_dados("getChaveDeRegistro")
                falhas = leituras.count("Erro: falha ao validar a chave de registro.")
                self.assertGreaterEqual(falhas, 15)
                self.assertEqual(mensagens.count("Erro ao procurar a chave de 64 bits: 2"), falhas)
                self.assertEqual(mensagens.count("Erro ao procurar a chave de 32 bits: 2"), falhas)
                self.assertFalse([m for m in leituras if m.startswith("Valor da chave")])
                self.assertFalse(r.mensagens_dados("relatarRegistro"))


if __name__ == "__main__":
    unittest.main()
