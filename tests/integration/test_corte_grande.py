"""Unusual client logs through a whole silent run and its bundle, read back as the
support desk reads it (vexdiagnose-suporte pacote --json): a log of lines whose dates
do not convert, and a client so busy that its 72 hours hold over a million lines."""
import json
import os
import shutil
import subprocess
import time
import unittest

from apoio import PROGRAMA, TesteComPasta
import embaralhador
import log_cliente
import pdv

SUPORTE = os.path.join(os.environ.get("VEXDIAGNOSE_BUILD", os.path.dirname(PROGRAMA)), "vexdiagnose-suporte")
ZIP_PADRAO = "vxe-%s.zip" % pdv.ID_PADRAO
ENVIO = "SSL_write: 4096 bytes sent to socket, sent to TLS, 0 byte(s) pendentes"


class TesteCorteGrande(TesteComPasta):
    def preparar(self, saida):
        """A PDV whose client writes the output log saida (bytes, its first line a
        header) and a short dump.log, with a diag log so that the bundle is made."""
        ambiente = pdv.criar_pdv(self.pasta)
        instalacao = pdv.pasta_instalacao(ambiente["PROGRAMFILES(X86)"])
        texto = embaralhador.configuracao(["srv1.example:443"], saida="output.log")
        embaralhador.escrever_crypto(instalacao, texto, pdv.ID_PADRAO)
        with open(os.path.join(instalacao, "output.log"), "wb") as arquivo:
            arquivo.write(saida)
        log_cliente.escrever_log(os.path.join(instalacao, "dump.log"), [(60, "dump recente")], forma="dump",
                                 cabecalho="cabecalho", fim="\r\n")
        shutil.rmtree(os.path.join(self.pasta, "logs"), ignore_errors=True)
        os.makedirs(os.path.join(self.pasta, "logs"))
        with open(os.path.join(self.pasta, "logs", "vexdiagnose.diag"), "w") as arquivo:
            arquivo.write("Dec 01 10:00:00 # TEST[chk_tls   ] NUMBER[1] ACTION[stt ...] de uma execucao anterior\n")
        return ambiente

    def relatorio(self):
        zip_ = os.path.join(self.pasta, ZIP_PADRAO)
        self.assertTrue(os.path.exists(zip_), "no bundle")
        r = subprocess.run([SUPORTE, "pacote", "--json", zip_], cwd=self.pasta, capture_output=True, timeout=300)
        self.assertEqual(r.returncode, 0, r.stderr)
        return json.loads(r.stdout.decode("utf-8"))

    def test_linhas_sem_data_nao_enchem_o_log_de_dados(self):
        # 20 000 lines dated with "-" inside the window, between dated ones: the rate
        # cut and the extract each tell ten of them and one summary, where today each
        # line made an entry in each.
        agora = time.time()
        linhas = ["cabecalho"]
        for i in range(20000):
            linhas.append(log_cliente.data(3000 - i * 0.1, agora=agora).replace(".", "-") + " " + ENVIO)
        linhas += [log_cliente.linha(30, ENVIO, agora=agora), log_cliente.linha(10, ENVIO, agora=agora)]
        r = self.executar("-s", ambiente=self.preparar(("\n".join(linhas) + "\n").encode()))
        self.assertEqual(r.linhas_main()[-1], "--------------------FIM--------------------")
        relatorio = self.relatorio()
        self.assertEqual(relatorio["problemas"], [])
        dados = relatorio["logDados"]
        grupos = {(g["nivel"], g["funcao"], g["linha"], g["mensagem"]): g["vezes"]
                  for g in dados["ultimaExecucao"]["errosEAvisos"]}
        self.assertEqual(grupos.get(("ERROR", "compararDataFormatoLog", 280, "Erro ao converter data fornecida")), 20)
        resumo = "linhas com data que não converte: 20000 (avisadas as 10 primeiras); da linha 3 à linha 20002, " \
                 "contadas do fim do arquivo"
        self.assertEqual(grupos.get(("WARNING", "corteLogLinesValidacoes", 286, resumo)), 1)
        self.assertEqual(grupos.get(("WARNING", "cortarLog", 139, resumo)), 1)
        # The whole data log of the run stays small: a few hundred entries.
        self.assertLess(dados["entradas"], 1000)
        # The extract still holds the two dated lines.
        self.assertEqual(relatorio["extratos"]["outPutFileDiag.log"]["linhas"], 2)

    def test_cliente_ocupado_o_extrato_cobre_as_72_horas(self):
        # 1 100 000 lines in the last half hour and 70 more, one an hour, back to 70
        # hours ago: the extract and the rate cut go past the millionth line, to the
        # window's end, and the bundle shows 70 hours, not half an hour.
        agora = time.time()
        partes = [b"cabecalho\n"]
        for h in range(70, 0, -1):
            partes.append((log_cliente.linha(h * 3600, ENVIO, agora=agora) + "\n").encode())
        recentes = 1100000
        por_segundo = recentes // 1800 + 1
        for s in range(1800, 0, -1):
            linha = (log_cliente.linha(s, ENVIO, agora=agora) + "\n").encode()
            partes.append(linha * min(por_segundo, recentes))
            recentes -= min(por_segundo, recentes)
        r = self.executar("-s", ambiente=self.preparar(b"".join(partes)), tempo_limite=300)
        self.assertEqual(r.linhas_main()[-1], "--------------------FIM--------------------")
        relatorio = self.relatorio()
        self.assertEqual(relatorio["problemas"], [])
        extrato = relatorio["extratos"]["outPutFileDiag.log"]
        self.assertEqual(extrato["linhas"], 1100000 + 70)
        self.assertAlmostEqual(extrato["horas"], 70, delta=0.1)
        # The rate cut counted them all too: told in the data log.
        self.assertIn("quantidade de linhas %d" % (1100000 + 70), r.mensagens_dados("corteLogLinesValidacoes"))
        self.assertEqual([m for m in r.mensagens_dados() if "limite de" in m], [])


if __name__ == "__main__":
    unittest.main()
