import os
import re
import subprocess
import unittest

from apoio import PROGRAMA_VISTO, SOB_WINE, TesteComPasta


class TesteEntrada(TesteComPasta):
    def test_banners_e_argumentos(self):
        r = self.executar("-s", "outro")
        self.assertEqual(r.codigo, 0)
        main = r.linhas_main()
        self.assertEqual(main[:3], ["versao 1.0.0.3", "TELAS DIRECTX 9", "------------------INICIO------------------"])
        dados = [e for e in r.dados() if e["funcao"] == "argumentCheck"]
        self.assertEqual(
            [(e["nivel"], e["linha"], e["mensagem"]) for e in dados],
            [("INFO", 282, "argc: 3 "),
             ("INFO", 286, "Argumento 0: " + PROGRAMA_VISTO),
             ("INFO", 286, "Argumento 1: -s"),
             ("INFO", 293, "SILENTE MODE LIGADO"),
             ("INFO", 286, "Argumento 2: outro")])
        # Every main-log line also reached the standard output.
        self.assertEqual(r.saida, r.ler("vexdiagnose.log"))

    def test_so_o_traco_s_exato_liga_o_modo_silente(self):
        casos = [
            (["-s"], 1),
            (["-s", "-s"], 2),
            (["-S"], 0),
            (["/s"], 0),
            (["-sx"], 0),
            ([" -s"], 0),
            ([], 0),
        ]
        for argumentos, esperado in casos:
            with self.subTest(argumentos=argumentos):
                for nome in os.listdir(os.path.join(self.pasta, "logs")) if os.path.isdir(
                        os.path.join(self.pasta, "logs")) else []:
                    os.remove(os.path.join(self.pasta, "logs", nome))
                r = self.executar(*argumentos, tempo_limite=60)
                self.assertEqual(r.codigo, 0)
                self.assertEqual(r.mensagens_dados("argumentCheck").count("SILENTE MODE LIGADO"), esperado)
                self.assertEqual(r.mensagens_dados("argumentCheck")[0], "argc: %d " % (len(argumentos) + 1))

    def test_primeira_execucao_sem_pasta_logs(self):
        r = self.executar("-s", criar_logs=False)
        self.assertEqual(r.codigo, 0)
        saida = r.saida.decode().splitlines()
        self.assertTrue(saida[0].endswith(" # versao 1.0.0.3"))
        self.assertTrue(saida[1].endswith(" # TELAS DIRECTX 9"))
        main = r.linhas_main()
        self.assertEqual(main[0], "------------------INICIO------------------")
        self.assertNotIn("versao 1.0.0.3", main)
        self.assertIn("SILENTE MODE LIGADO", r.mensagens_dados())

    def test_argumento_fora_do_ascii_chega_como_digitado(self):
        r = self.executar("-s", "ação", "日本", "😀")
        mensagens = r.mensagens_dados("argumentCheck")
        self.assertIn("Argumento 2: ação", mensagens)
        self.assertIn("Argumento 3: 日本", mensagens)
        self.assertIn("Argumento 4: 😀", mensagens)

    @unittest.skipIf(SOB_WINE, "a Windows command line is UTF-16 already: Wine, not the program, decodes these bytes")
    def test_byte_invalido_vira_o_caractere_de_mesmo_valor(self):
        # 0xE9 alone is no UTF-8: it becomes U+00E9, as a narrow command line would.
        r = self.executar(b"caf\xe9")
        self.assertIn("Argumento 1: café", r.mensagens_dados("argumentCheck"))

    def test_modo_interativo_termina_sozinho(self):
        r = self.executar(tempo_limite=30)
        self.assertEqual(r.codigo, 0)
        self.assertNotIn("SILENTE MODE LIGADO", r.mensagens_dados())


if __name__ == "__main__":
    unittest.main()
