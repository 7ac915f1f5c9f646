"""Silent runs on scratch PDVs with the client's configuration, pre-shared key and
output log: the chk_cfg, srv_tls and srv_end results as the collector receives them."""
import os
import unittest

from apoio import TesteComPasta
from coletor import ColetorUdp, analisar_datagrama
import embaralhador
import log_cliente
import pdv

SERVIDORES = ["srv1.exemplo:443", "srv2.exemplo:443", "srv3.exemplo:443"]
CONFIGURACAO = embaralhador.configuracao(SERVIDORES, saida="saida.log")
# The same configuration as the client often writes it, the "output" line last, its
# length a multiple of three: its Base64 form has no padding, so the last scrambled
# field is a character of the "output" line.
CONFIGURACAO_OUTPUT_POR_ULTIMO = next(
    t for t in ("debug=0%s\nfailover=1\n%soutput=saida.log\n" % ("0" * n, "".join("connect=%s\n" % s for s in SERVIDORES))
                for n in range(3)) if len(t) % 3 == 0)


def ok(servidor):
    return "s_connect: connected %s (TLS 1.3)" % servidor


def falha(servidor):
    return "s_connect: %s falhou: tempo esgotado" % servidor


ZERO = "SSL_write: 512 bytes sent to socket, sent to TLS, 0 byte(s) pendentes"
RESTO = "SSL_write: 512 bytes sent to socket, sent to TLS, 17 byte(s) pendentes"

# Newest last, as the client appends. The short window (18000 s) holds nine lines;
# a filler closes it and counts in the middle window (72000 s) with one more line, a
# filler closes that and counts in the longest window (288000 s) with eight more
# lines, and an old filler ends the cut.
LINHAS = [
    (300100, "heartbeat"), (300000, "heartbeat (fecha a janela longa)"),
    (200000, falha(SERVIDORES[0])), (190000, falha(SERVIDORES[0])), (180000, falha(SERVIDORES[0])),
    (170000, falha(SERVIDORES[0])), (160000, falha(SERVIDORES[1])), (150000, RESTO), (140000, RESTO),
    (130000, RESTO),
    (80000, "heartbeat (fecha a janela do meio)"),
    (30000, ok(SERVIDORES[2])),
    (20000, "heartbeat (fecha a janela curta)"),
    (900, ok(SERVIDORES[0])), (800, falha(SERVIDORES[0])), (700, ok(SERVIDORES[0])), (600, ok(SERVIDORES[1])),
    (500, falha(SERVIDORES[2])), (400, ZERO), (300, ZERO), (200, RESTO), (100, ZERO),
]


def enviados(execucao):
    return sum(1 for e in execucao.dados() if e["nivel"] == "SYSLOG")


class TesteSilenteCliente(TesteComPasta):
    def rodar(self, configuracao=CONFIGURACAO, id_crypto=pdv.ID_PADRAO, psk=None, linhas=LINHAS, fim="\n",
              com_crypto=True, com_log=True, final_crypto="\n"):
        programas = os.path.join(self.pasta, "Arquivos de Programas")
        valores = {"psk_keys": psk if psk is not None else embaralhador.embaralhar(embaralhador.chave_psk(),
                                                                                   pdv.ID_PADRAO)}
        ambiente = pdv.criar_pdv(self.pasta, valores=valores)
        instalacao = pdv.pasta_instalacao(programas)
        if com_crypto:
            embaralhador.escrever_crypto(instalacao, configuracao, id_crypto, final=final_crypto)
        self.saida = os.path.join(instalacao, "saida.log")
        if com_log:
            log_cliente.escrever_log(self.saida, linhas, fim=fim, cabecalho="inicio do log")
        with ColetorUdp() as coletor:
            ambiente.update(self.configurar(hostColetorSyslog=coletor.endereco))
            r = self.executar("-s", ambiente=ambiente)
            datagramas = coletor.esperar(enviados(r), limite=10)
        self.assertEqual(r.codigo, 0)
        campos = [analisar_datagrama(d) for d in datagramas]
        self.assertTrue(all(campos), datagramas)
        self.assertEqual(campos[-1]["teste"], "tst_end")
        return r, [c for c in campos if c["teste"] in ("chk_cfg", "srv_tls", "srv_end")]

    def resumo(self, campos):
        return [(c["teste"], c["indice"], c["acao"], c["resultado"], c["mensagem"]) for c in campos]

    def test_configuracao_chave_e_taxas(self):
        # A crypto.txt without a final line end is read whole, like one with LF or CR LF.
        for fim, final_crypto in (("\n", "\n"), ("\r\n", "\r\n"), ("\n", "")):
            with self.subTest(fim=repr(fim), final_crypto=repr(final_crypto)):
                self.limpar()
                r, campos = self.rodar(fim=fim, final_crypto=final_crypto, configuracao=CONFIGURACAO_OUTPUT_POR_ULTIMO)
                s1, s2, s3 = SERVIDORES
                self.assertEqual(self.resumo(campos), [
                    ("chk_cfg", 3, "crypto", 1, "validated"),
                    ("chk_cfg", 3, "psk", 1, "validated"),
                    # Twenty lines in the longest window: srv1 2 of 7, srv2 1 of 2, srv3 1 of 2.
                    ("srv_tls", 4, "8h", 28, "INVALID  %s . " % s1),
                    ("srv_tls", 4, "8h", 50, "INVALID  %s . " % s2),
                    ("srv_tls", 4, "8h", 50, "INVALID  %s . " % s3),
                    # Eleven lines in the middle window, for "2h" and "30m" alike.
                    ("srv_tls", 4, "2h", 66, "%s . " % s1),
                    ("srv_tls", 4, "2h", 100, "%s . " % s2),
                    ("srv_tls", 4, "2h", 50, "INVALID  %s . " % s3),
                    ("srv_tls", 4, "30m", 66, "%s . " % s1),
                    ("srv_tls", 4, "30m", 100, "%s . " % s2),
                    ("srv_tls", 4, "30m", 50, "INVALID  %s . " % s3),
                    # Sends: 3 of 7 with nothing left, then 3 of 4.
                    ("srv_end", 6, "8h", 42, "INVALID   . "),
                    ("srv_end", 6, "2h", 75, "validated"),
                    ("srv_end", 6, "30m", 75, "validated"),
                ])
                # One cut for the six checks.
                tamanho = os.path.getsize(self.saida)
                cortes = [e for e in r.dados() if e["funcao"] == "corteLogLinesValidacoes" and e["linha"] == 227]
                self.assertEqual([e["mensagem"] for e in cortes], ["O valor de length: %d" % tamanho])
                janelas = r.mensagens_dados("corteLogLinesValidacoes")
                for esperado in ("quantidade de linhas 20", "pivo 8 20", "pivo 2 11", "pivo 30 9", "break"):
                    self.assertIn(esperado, janelas)
                # The stored key shows only as its length, the decoded key never.
                guardado = embaralhador.embaralhar(embaralhador.chave_psk(), pdv.ID_PADRAO)
                self.assertIn("REG psk : " + "*" * len(guardado), r.mensagens_dados("validarPsk"))
                self.assertIn("tamanho Pos Dois Pontos 48 ", r.mensagens_dados("validarPsk"))
                chave = embaralhador.chave_psk().split(":", 1)[1]
                self.assertFalse([m for m in r.mensagens_dados() if chave in m])

    def test_lacuna_no_log_nao_vira_sucesso(self):
        """A PDV back from a long weekend: every connection and send of the last hour
        failed, and the lines before them are days old (or 36 hours old). The failures
        count in every window whose span holds them."""
        s1, s2, s3 = SERVIDORES
        ultima_hora = []
        for i, servidor in enumerate(SERVIDORES * 2):
            ultima_hora.append((3000 - 100 * i, falha(servidor)))
            ultima_hora.append((2950 - 100 * i, RESTO))
        for idade, esperado_8h in ((4 * 86400, 0), (36 * 3600, None)):
            with self.subTest(idade=idade):
                self.limpar()
                antigas = [(idade + 600 - 60 * i, ok(servidor)) for i, servidor in enumerate(SERVIDORES * 3)]
                antigas += [(idade + 60, ZERO), (idade, ZERO)]
                _, campos = self.rodar(linhas=antigas + ultima_hora)
                por_acao = {}
                for c in campos:
                    por_acao.setdefault((c["teste"], c["acao"]), []).append((c["resultado"], c["mensagem"]))
                falhou = [(0, "INVALID  %s . " % s) for s in (s1, s2, s3)]
                for acao in ("2h", "30m"):
                    self.assertEqual(por_acao[("srv_tls", acao)], falhou)
                    self.assertEqual(por_acao[("srv_end", acao)], [(0, "INVALID   . ")])
                if esperado_8h == 0:
                    # Four days back lies beyond the longest window too.
                    self.assertEqual(por_acao[("srv_tls", "8h")], falhou)
                    self.assertEqual(por_acao[("srv_end", "8h")], [(0, "INVALID   . ")])
                else:
                    # 36 hours back: the longest window also holds the older successes.
                    self.assertEqual(por_acao[("srv_tls", "8h")], [(60, "%s . " % s) for s in (s1, s2, s3)])
                    self.assertEqual(por_acao[("srv_end", "8h")], [(25, "INVALID   . ")])

    def test_id_errado(self):
        r, campos = self.rodar(id_crypto=999)
        self.assertEqual(self.resumo(campos), [
            ("chk_cfg", 3, "crypto", 0, "INVALID  CRYPTO . "),
            ("chk_cfg", 3, "psk", 1, "validated"),
            ("srv_tls", 4, "8h", 0, "INVALID  CRYPTO . "),
            ("srv_tls", 4, "2h", 0, "INVALID  CRYPTO . "),
            ("srv_tls", 4, "30m", 0, "INVALID  CRYPTO . "),
            ("srv_end", 6, "8h", 0, "INVALID  CRYPTO . "),
            ("srv_end", 6, "2h", 0, "INVALID  CRYPTO . "),
            ("srv_end", 6, "30m", 0, "INVALID  CRYPTO . "),
        ])
        self.assertEqual(r.mensagens_dados("criarEValidarTls"), ["config null"] * 3)

    def test_sem_crypto_e_chave_que_nao_desembaralha(self):
        r, campos = self.rodar(com_crypto=False, psk="1/2/3")
        self.assertEqual(self.resumo(campos)[:2], [
            ("chk_cfg", 3, "crypto", 0, "File not found: crypto.txt . "),
            # A key that does not even descramble is reported with the result 1.
            ("chk_cfg", 3, "psk", 1, "INVALID  PSK . "),
        ])
        self.assertIn("crypto ou key invalida", r.mensagens_dados("desencriptarEDecriptarBase64"))

    def test_output_fora_da_pasta_recusado(self):
        # A file outside the client's folder is never opened (nor shipped).
        segredo = os.path.join(self.pasta, "segredo.log")
        log_cliente.escrever_log(segredo, LINHAS, cabecalho="x")
        r, campos = self.rodar(configuracao=embaralhador.configuracao(SERVIDORES, saida="..\\..\\..\\segredo.log"))
        self.assertEqual(self.resumo(campos)[0], ("chk_cfg", 3, "crypto", 1, "validated"))
        self.assertEqual({c["mensagem"] for c in campos[2:]}, {"INVALID  CRYPTO . "})
        self.assertIn("valor de output fora da pasta do cliente recusado: ..\\..\\..\\segredo.log",
                      r.mensagens_dados("parseConnectConfig"))
        self.assertFalse([e for e in r.dados() if e["funcao"] == "corteLogLinesValidacoes"])

    def test_log_de_saida_ausente(self):
        r, campos = self.rodar(com_log=False)
        taxas = self.resumo(campos)[2:]
        self.assertEqual(len(taxas), 12)
        self.assertEqual({(t[3], t[4]) for t in taxas}, {(0, "INVALID  CANNOT PARSE LOG FILE . ")})
        # Each check tries again, since a failed cut is not kept.
        self.assertEqual(r.mensagens_dados("corteLogLinesValidacoes"), ["Não foi possível abrir o arquivo"] * 12)

    def limpar(self):
        pasta = os.path.join(self.pasta, "logs")
        for nome in os.listdir(pasta) if os.path.isdir(pasta) else []:
            os.remove(os.path.join(pasta, nome))


if __name__ == "__main__":
    unittest.main()
