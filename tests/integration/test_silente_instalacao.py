"""Silent runs on scratch PDVs: the registry values and program files of the client,
each result sent to the collector as one datagram, the end record last."""
import os
import unittest

from apoio import TesteComPasta, caminho_visto
from coletor import ColetorUdp, analisar_datagrama
import pdv

VALORES_REG_KEY = pdv.VALORES_PRESENCA


def enviados(execucao):
    """How many datagrams the run handed to the network: the data log keeps a copy
    of each at level SYSLOG."""
    return sum(1 for e in execucao.dados() if e["nivel"] == "SYSLOG")


class TesteSilenteInstalacao(TesteComPasta):
    def rodar(self, **pdv_opcoes):
        with ColetorUdp() as coletor:
            ambiente = pdv.criar_pdv(self.pasta, **pdv_opcoes)
            ambiente.update(self.configurar(hostColetorSyslog=coletor.endereco))
            r = self.executar("-s", ambiente=ambiente)
            datagramas = coletor.esperar(enviados(r), limite=10)
            tempos = [t for t, _ in coletor.datagramas]
        self.assertEqual(r.codigo, 0)
        campos = [analisar_datagrama(d) for d in datagramas]
        for d, c in zip(datagramas, campos):
            self.assertIsNotNone(c, "datagram out of form: %r" % d)
        return r, campos, tempos

    def resultado(self, campos, teste, acao):
        achados = [c for c in campos if c["teste"] == teste and c["acao"] == acao]
        self.assertEqual(len(achados), 1, (teste, acao, campos))
        return achados[0]

    def assert_fim_de_execucao(self, r, campos, tempos):
        # One datagram per recorded result, then the end record after its pause.
        finalizados = [l for l in r.linhas_main() if l.startswith("FINALIZANDO TESTE: ")]
        # The arrival check runs twice and sends a test datagram each time, beside its result.
        chegadas = [c for c in campos if (c["teste"], c["acao"]) == ("chk_syslog", "silent_test")]
        self.assertEqual(len(chegadas), 2)
        self.assertEqual(len(campos), len(finalizados) + 1 + len(chegadas))
        fim = campos[-1]
        self.assertEqual((fim["teste"], fim["indice"], fim["acao"], fim["resultado"], fim["base64"]),
                         ("tst_end", 7, "", 1, ""))
        if len(tempos) >= 2:
            self.assertGreaterEqual(tempos[-1] - tempos[-2], 1.9)
        main = r.linhas_main()
        # Its first run, from the entry before the runner, has no timing line.
        self.assertEqual(sum(1 for l in main if l.startswith("Tempo do teste unitario: ")), len(finalizados) - 1)
        total = [l for l in main if l.startswith("Tempo total de execucao dos testes: ")]
        self.assertEqual(len(total), 1)
        self.assertGreaterEqual(float(total[0].split(": ")[1].split()[0]), 2.0)
        self.assertEqual(main[-1], "--------------------FIM--------------------")
        self.assertIn("iniciando sleep do tst end", r.mensagens_dados("testEnd"))

    def test_tudo_presente(self):
        r, campos, tempos = self.rodar()
        for c in campos:
            self.assertEqual((c["prioridade"], c["id"]), (6, pdv.ID_PADRAO))
        arquivos = self.resultado(campos, "chk_tls", "files")
        self.assertEqual((arquivos["indice"], arquivos["resultado"], arquivos["mensagem"]), (1, 1, "validated"))
        reg = self.resultado(campos, "chk_tls", "reg_key")
        self.assertEqual((reg["resultado"], reg["mensagem"]), (1, "validated"))
        stt = self.resultado(campos, "chk_tls", "stt")
        self.assertEqual((stt["resultado"], stt["mensagem"]), (1, "Validation successful. Value found: Ativo . "))
        self.assert_fim_de_execucao(r, campos, tempos)
        self.assertEqual(r.ler("vexdiagnose.diag"), None)  # a silent run writes no diag line

    def test_datagrama_byte_a_byte(self):
        with ColetorUdp() as coletor:
            ambiente = pdv.criar_pdv(self.pasta)
            ambiente.update(self.configurar(hostColetorSyslog=coletor.endereco))
            r = self.executar("-s", ambiente=ambiente)
            datagramas = coletor.esperar(enviados(r), limite=10)
        stt = [d for d in datagramas if b'"chk_tls","1","stt"' in d]
        self.assertEqual(len(stt), 1)
        import base64
        mensagem = base64.b64encode(b"Validation successful. Value found: Ativo . ")
        self.assertRegex(stt[0], rb'^<6>[A-Z][a-z]{2} [0-3][0-9] [0-2][0-9]:[0-5][0-9]:[0-5][0-9] ')
        self.assertEqual(stt[0][19:], b'DIAGNOSE[123456]: "chk_tls","1","stt","1","' + mensagem + b'" ')
        self.assertEqual(datagramas[-1][19:], b'DIAGNOSE[123456]: "tst_end","7","","1","" ')
        for d in datagramas:
            self.assertFalse(d.endswith(b"\n") or b"\0" in d, d)
        # The data log holds a copy of every datagram at level SYSLOG.
        copias = [e["mensagem"].encode() for e in r.dados() if e["nivel"] == "SYSLOG"]
        self.assertEqual(copias, datagramas)

    def test_valor_stt(self):
        casos = [
            ({"valores": {"stt": "ativo"}}, 0, "Unexpected value: ativo . "),
            ({"valores": {"stt": "Ativo "}}, 0, "Unexpected value: Ativo  . "),
            ({"ausentes": ["stt"]}, 0, "Registry key not found: stt . "),
        ]
        for opcoes, resultado, mensagem in casos:
            with self.subTest(opcoes=opcoes):
                self.limpar_logs()
                r, campos, tempos = self.rodar(**opcoes)
                stt = self.resultado(campos, "chk_tls", "stt")
                self.assertEqual((stt["resultado"], stt["mensagem"]), (resultado, mensagem))
                # A silent run goes on after a failure.
                self.assert_fim_de_execucao(r, campos, tempos)

    def test_sem_chave_do_cliente(self):
        # Without the key there is no id either, so nothing can be sent; the registry
        # check still runs and logs each of the fourteen misses in table order.
        r, campos, _ = self.rodar(sem_chave=True)
        self.assertEqual(campos, [])
        falhas = [l for l in r.linhas_main() if l.startswith("Registry key not found")]
        self.assertEqual(falhas[0], "".join("Registry key not found: %s . " % n for n in VALORES_REG_KEY))
        self.assertIn("falha ao tentar recuperar o id do tls", r.mensagens_dados("syslog"))

    def test_valores_ausentes_com_id(self):
        r, campos, _ = self.rodar(ausentes=["port", "psk_keys"], valores={"debug": ""})
        reg = self.resultado(campos, "chk_tls", "reg_key")
        self.assertEqual((reg["resultado"], reg["mensagem"]),
                         (0, "Registry key not found: port . Registry key not found: psk_keys . "))

    def test_arquivos_ausentes(self):
        r, campos, _ = self.rodar(arquivos=["libcurl.dll", "7za.exe"])
        arquivos = self.resultado(campos, "chk_tls", "files")
        programas = caminho_visto(os.path.join(self.pasta, "Arquivos de Programas"))
        faltam = [n for n in pdv.ARQUIVOS_DO_CLIENTE if n not in ("libcurl.dll", "7za.exe")]
        self.assertEqual(arquivos["resultado"], 0)
        self.assertEqual(arquivos["mensagem"],
                         "".join("File not found: %s . " % pdv.caminho_windows(programas, n) for n in faltam))

    def test_sem_pasta_de_instalacao(self):
        r, campos, _ = self.rodar(sem_pasta=True)
        arquivos = self.resultado(campos, "chk_tls", "files")
        self.assertEqual(arquivos["mensagem"], "Path not found PATH VEXTLS NOT FOUND . " * 11)
        avisos = [e for e in r.dados() if e["funcao"] == "getPathVexTls" and e["linha"] == 399]
        self.assertGreaterEqual(len(avisos), 11)

    def test_pasta_sob_programfiles_em_32_bits(self):
        r, campos, _ = self.rodar(programas_x86=False, chave=pdv.CHAVE_32)
        self.assertEqual(self.resultado(campos, "chk_tls", "files")["mensagem"], "validated")
        dados = r.dados()
        self.assertIn(("WARNING", 373), [(e["nivel"], e["linha"]) for e in dados if e["funcao"] == "getPathVexTls"])
        self.assertIn(("WARNING", 24), [(e["nivel"], e["linha"]) for e in dados
                                        if e["funcao"] == "validarChaveDeRegistro"])

    def test_sem_id(self):
        r, campos, _ = self.rodar(ausentes=["id"])
        self.assertEqual(campos, [])
        self.assertGreaterEqual(r.mensagens_dados("syslog").count("falha ao tentar recuperar o id do tls"), 4)

    def test_coletor_que_nao_resolve(self):
        ambiente = pdv.criar_pdv(self.pasta)
        ambiente.update(self.configurar(hostColetorSyslog="coletor.nao-existe.invalid"))
        r = self.executar("-s", ambiente=ambiente)
        mensagens = r.mensagens_dados()
        erros = [m for m in mensagens if m.startswith("Erro ao resolver o nome de domínio: ")]
        self.assertTrue(erros)
        self.assertGreater(len(erros[0]), len("Erro ao resolver o nome de domínio: "))
        i = mensagens.index(erros[0])
        self.assertEqual(mensagens[i + 1], "falha ao recuperar o ip do servidor syslog ")
        self.assertEqual(r.linhas_main()[-1], "--------------------FIM--------------------")

    def limpar_logs(self):
        pasta = os.path.join(self.pasta, "logs")
        for nome in os.listdir(pasta) if os.path.isdir(pasta) else []:
            os.remove(os.path.join(pasta, nome))


if __name__ == "__main__":
    unittest.main()
