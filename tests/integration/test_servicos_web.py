"""The program against the maker's services stand-in: silent runs end to end, and a
run whose services accept and then say nothing."""
import codecs
import json
import os
import shutil
import ssl
import time
import unittest
import urllib.request

from apoio import TesteComPasta
import coletor  # noqa: F401  (tests/tools, put on the path by apoio)
import pdv
import servicos

PAGINA = servicos.PAGINA


def _sem_proxy():
    return {nome: None for nome in ("http_proxy", "https_proxy", "HTTPS_PROXY", "ALL_PROXY", "all_proxy")}


class TesteComServicos(TesteComPasta):
    def iniciar_servicos(self, roteiro=None):
        s = servicos.Servicos(os.path.join(self.pasta, "pki"), roteiro)
        s.iniciar()
        self.addCleanup(s.parar)
        return s

    def ambiente_para(self, s, **extras):
        chaves = servicos.configuracoes_para(s.endereco, s.pki)
        chaves.update(extras)
        ambiente = self.configurar(**chaves)
        ambiente.update(pdv.criar_pdv(self.pasta))
        ambiente.update(_sem_proxy())
        ambiente["VEXDIAGNOSE_SENHA_CHAVE"] = None
        return ambiente

    def campos(self, s):
        """Every datagram the collector got, once the end-of-run record is among them
        (the program has ended, but the datagrams may still be on their way)."""
        fim = time.monotonic() + 10
        while True:
            datagramas = s.esperar_datagramas(0, limite=0)
            analisados = [coletor.analisar_datagrama(d) for d in datagramas]
            self.assertTrue(all(analisados), datagramas)
            if any(c["teste"] == "tst_end" for c in analisados) or time.monotonic() > fim:
                return analisados
            time.sleep(0.05)

    def assertSubsequencia(self, esperada, lista):
        resto = iter(lista)
        faltam = [item for item in esperada if not any(item == x for x in resto)]
        self.assertEqual(faltam, [], "not in order in %r" % (lista,))


class TestePaginaDeIntegridade(unittest.TestCase):
    def test_tamanho_e_forma(self):
        with open(PAGINA, "rb") as arquivo:
            pagina = arquivo.read()
        self.assertEqual(len(pagina), 352)
        texto = pagina.decode("utf-8")  # fails on anything but UTF-8
        self.assertEqual(len(texto.split("\r\n")), 10)
        self.assertNotIn("\n", texto.replace("\r\n", ""), "a line ends in LF alone")
        self.assertNotIn("\r", texto.replace("\r\n", ""), "a line ends in CR alone")
        self.assertFalse(pagina.endswith(b"\n"))
        self.assertIn('lang="pt-BR"', texto)
        self.assertTrue(any(ord(c) > 127 for c in texto), "Portuguese text has accented letters")

    def test_o_programa_leva_a_mesma_pagina(self):
        # The build puts the data folder beside the program: the default expected page.
        programa = os.environ.get("VEXDIAGNOSE_BIN")
        if not programa:
            self.skipTest("the program's build folder is not known")
        with open(PAGINA, "rb") as a, open(os.path.join(os.path.dirname(programa), "data",
                                                         "pagina_integridade.html"), "rb") as b:
            self.assertEqual(a.read(), b.read())


class TesteExecucaoSilenciosa(TesteComServicos):
    def test_ponta_a_ponta(self):
        s = self.iniciar_servicos()
        ambiente = self.ambiente_para(s)
        inicio = time.monotonic()
        r = self.executar("-s", ambiente=ambiente)
        print("silent run against the stand-in: %.2f s" % (time.monotonic() - inicio))
        self.assertEqual(r.codigo, 0)
        campos = self.campos(s)
        self.assertTrue(campos)
        self.assertEqual({c["id"] for c in campos}, {pdv.ID_PADRAO})
        pares = [(c["teste"], c["acao"]) for c in campos]

        # The arrival check twice, each a test datagram and its result, before anything else.
        self.assertEqual(pares[:4], [("chk_syslog", "silent_test"), ("chk_syslog", "silent_comfirm")] * 2)
        self.assertEqual([c["mensagem"] for c in campos[:4:2]], ["test syslog"] * 2)
        for c in campos[1:4:2]:
            self.assertEqual(c["resultado"], 1, c["mensagem"])
            self.assertTrue(c["mensagem"].startswith(
                "Validation successful. Value found: response: {\"id\":\"%s\",\"last_udp_comm_timestamp\":\""
                % pdv.ID_PADRAO), c["mensagem"])

        # Every check's datagram in the order of the list, the end-of-run record last.
        self.assertSubsequencia([
            ("chk_tls", "files"), ("chk_tls", "reg_key"), ("chk_tls", "stt"),
            ("chk_ws", "postws"), ("chk_ws", "wsresult"), ("upd_tls", "html_check")], pares[4:])
        self.assertEqual(pares[-1], ("tst_end", ""))
        self.assertEqual(pares.count(("tst_end", "")), 1)
        por_acao = {(c["teste"], c["acao"]): c for c in campos}
        self.assertEqual(por_acao[("chk_ws", "postws")]["resultado"], 200)
        self.assertEqual(por_acao[("chk_ws", "postws")]["mensagem"], "validated")
        self.assertEqual(por_acao[("chk_ws", "wsresult")]["resultado"], 1)
        self.assertEqual(por_acao[("upd_tls", "html_check")]["resultado"], 1)

        # What the services saw: the portal query twice, two POSTs, one page.
        pedidos = [p for p in s.pedidos if "metodo" in p]
        self.assertEqual([p["servico"] for p in pedidos if p["servico"] == "portal"], ["portal"] * 2)
        self.assertEqual([p["id"] for p in pedidos if p["servico"] == "portal"], [pdv.ID_PADRAO] * 2)
        updates = [p for p in pedidos if p["servico"] == "update"]
        self.assertEqual(len(updates), 2)
        for p in updates:
            self.assertEqual((p["metodo"], p["alvo"], p["porta"], p["tls"]), ("POST", "/", 5019, "TLSv1.3"))
            self.assertEqual(p["corpo"], 'data={\n\t"m":\t"get_server_date",\n\t"u":\t"%s"\n}' % pdv.ID_PADRAO)
        self.assertEqual([p["alvo"] for p in pedidos if p["servico"] == "pagina"],
                         ["/installer_integrity_ckeck.html"])

        # The collector's record lets the portal answer within 120 seconds of now.
        contexto = ssl.create_default_context(cafile=s.pki["ca.pem"])
        url = "https://%s/request_services/get_last_udp_comm.json?id=%s" % (s.endereco, pdv.ID_PADRAO)
        abridor = urllib.request.build_opener(urllib.request.ProxyHandler({}),
                                              urllib.request.HTTPSHandler(context=contexto))
        with abridor.open(url, timeout=10) as resposta:
            carimbo = json.load(resposta)["last_udp_comm_timestamp"]
        self.assertLessEqual(abs(time.time() - time.mktime(time.strptime(carimbo, servicos.FORMATO_HORA))), 120)

        # Neither the passphrase nor the key is in the trace or in any log.
        with open(s.pki["cliente-chave-programa.pem"], "rb") as arquivo:
            corpo_chave = arquivo.read().split(b"\n\n", 1)[1].split(b"\n")[0]
        segredos = [s.pki["senha"].encode(), corpo_chave]
        for nome, conteudo in [("stderr", r.erros), ("stdout", r.saida)] + [
                (n, r.ler(n)) for n in ("vexdiagnose.log", "vexdiagnose.diag")]:
            for segredo in segredos:
                self.assertNotIn(segredo, conteudo or b"", nome)
        dados = "\n".join(e["mensagem"] for e in r.dados())
        for segredo in segredos:
            self.assertNotIn(segredo.decode(), dados)
        self.assertIn(b"* ", r.erros, "the library's trace is on standard error")

    def test_falhas_de_cada_servico(self):
        """Each service misbehaving in its own way, seen in the datagram of its check."""
        s = self.iniciar_servicos({
            "portal": {"timestamp": {"deslocamento": -3600}},
            "update": {"result": 0},
            "pagina": {"forma": "lf"},
        })
        r = self.executar("-s", ambiente=self.ambiente_para(s))
        self.assertEqual(r.codigo, 0)
        campos = self.campos(s)
        por_acao = {}
        for c in campos:
            por_acao.setdefault((c["teste"], c["acao"]), []).append(c)
        for c in por_acao[("chk_syslog", "silent_comfirm")]:
            self.assertEqual(c["resultado"], 0)
            self.assertTrue(c["mensagem"].startswith("INVALID TIME response: "), c["mensagem"])
        self.assertEqual(por_acao[("chk_ws", "postws")][0]["resultado"], 200)
        wsresult = por_acao[("chk_ws", "wsresult")][0]
        self.assertEqual(wsresult["resultado"], 0)
        self.assertTrue(wsresult["mensagem"].startswith("Result not 0:json: {\"date\":{\"result\":0,"),
                        wsresult["mensagem"])
        html = por_acao[("upd_tls", "html_check")][0]
        self.assertEqual(html["resultado"], 0)
        self.assertTrue(html["mensagem"].startswith("INVALID  response: <!DOCTYPE html>\n"), html["mensagem"])
        self.assertEqual([c["acao"] for c in campos][-1], "")
        # A silent run writes no diag line, whatever failed.
        self.assertIsNone(r.ler("vexdiagnose.diag"))

    def test_sem_senha_da_chave(self):
        """The sample settings carry no passphrase: the encrypted key cannot be used, the
        two update checks fail on our side and the run goes on to its end record."""
        s = self.iniciar_servicos()
        r = self.executar("-s", ambiente=self.ambiente_para(s, senhaChaveClienteUpdate=""))
        self.assertEqual(r.codigo, 0, r.erros[-2000:])
        campos = self.campos(s)
        pares = [(c["teste"], c["acao"]) for c in campos]
        # No crypto.txt on this PDV: one row per rate check, srv_tls included.
        self.assertEqual(pares[4:], [
            ("chk_tls", "files"), ("chk_tls", "reg_key"), ("chk_tls", "stt"),
            ("chk_ws", "postws"), ("chk_ws", "wsresult"), ("chk_cfg", "crypto"), ("chk_cfg", "psk"),
            ("srv_tls", "8h"), ("srv_tls", "2h"), ("srv_tls", "30m"),
            ("srv_end", "8h"), ("srv_end", "2h"), ("srv_end", "30m"),
            ("upd_tls", "html_check"), ("tst_end", "")])
        por_acao = {(c["teste"], c["acao"]): c for c in campos}
        for acao in ("postws", "wsresult"):
            self.assertEqual((por_acao[("chk_ws", acao)]["resultado"], por_acao[("chk_ws", acao)]["mensagem"]),
                             (0, "Request failed . "))
        self.assertEqual(por_acao[("upd_tls", "html_check")]["resultado"], 1)
        falhas = r.mensagens_dados("httpRequestUpdate")
        self.assertEqual(falhas.count("Requisicao falhou : Problem with the local SSL certificate\n"), 2, falhas)
        self.assertEqual(len([m for m in falhas if m.startswith("Erro especifico do sistema: ")]), 2)
        # It failed before a request went out.
        self.assertFalse([p for p in s.pedidos if p.get("servico") == "update" and "metodo" in p])


class TesteConfiguracoesDoBlocoDeNotas(TesteComServicos):
    """The settings as Notepad saves them: "Unicode" is UTF-16 LE with its mark, "Unicode
    big endian" UTF-16 BE, and UTF-8 may carry its mark. Each is read whole: the web
    checks pass and the datagrams go out. The PKI's folder has an accented name, so
    the paths in the file are more than ASCII in each encoding."""

    def rodar_com(self, marca, codificacao):
        s = servicos.Servicos(os.path.join(self.pasta, "pki-configuração"))
        s.iniciar()
        self.addCleanup(s.parar)
        ambiente = self.ambiente_para(s)
        texto = json.dumps(servicos.configuracoes_para(s.endereco, s.pki), indent=2, ensure_ascii=False)
        with open(ambiente["VEXDIAGNOSE_CONFIG"], "wb") as arquivo:
            arquivo.write(marca + texto.replace("\n", "\r\n").encode(codificacao))
        r = self.executar("-s", ambiente=ambiente)
        self.assertEqual(r.codigo, 0, r.erros[-2000:])
        problemas = r.mensagens_dados("prepararConfiguracoes")
        self.assertFalse([p for p in problemas if "vexdiagnose.json" in p], problemas)
        campos = self.campos(s)
        por_acao = {(c["teste"], c["acao"]): c for c in campos}
        self.assertEqual([c["resultado"] for c in campos[1:4:2]], [1, 1], campos[:4])
        self.assertEqual((por_acao[("chk_ws", "postws")]["resultado"], por_acao[("chk_ws", "postws")]["mensagem"]),
                         (200, "validated"))
        self.assertEqual(por_acao[("chk_ws", "wsresult")]["resultado"], 1)
        self.assertEqual(por_acao[("upd_tls", "html_check")]["resultado"], 1)
        self.assertEqual(campos[-1]["teste"], "tst_end")
        # The client's certificate and key were read from the accented folder.
        self.assertEqual(len([p for p in s.pedidos if p.get("servico") == "update" and "metodo" in p]), 2)

    def test_utf16_le_com_marca(self):
        self.rodar_com(codecs.BOM_UTF16_LE, "utf-16-le")

    def test_utf16_be_com_marca(self):
        self.rodar_com(codecs.BOM_UTF16_BE, "utf-16-be")

    def test_utf8_com_marca(self):
        self.rodar_com(codecs.BOM_UTF8, "utf-8")


class TesteServidoresCalados(TesteComServicos):
    def test_execucao_termina_nos_limites_com_status_zero(self):
        for silencio in ("antes", "depois"):
            with self.subTest(silencio=silencio):
                s = servicos.Servicos(os.path.join(self.pasta, "pki-" + silencio),
                                      {"silencio": {"portal": silencio, "pagina": silencio, "update": silencio}})
                s.iniciar()
                shutil.rmtree(os.path.join(self.pasta, "logs"), ignore_errors=True)
                try:
                    ambiente = self.ambiente_para(s, tempoLimiteConexaoSegundos="1",
                                                  tempoLimiteTransferenciaSegundos="2")
                    inicio = time.monotonic()
                    r = self.executar("-s", ambiente=ambiente, tempo_limite=120)
                    print("silent services (%s): the run took %.2f s" % (silencio, time.monotonic() - inicio))
                    self.assertEqual(r.codigo, 0)
                    campos = self.campos(s)
                finally:
                    s.parar()
                resultados = {}
                for c in campos:
                    resultados.setdefault((c["teste"], c["acao"]), []).append((c["resultado"], c["mensagem"]))
                self.assertEqual(resultados[("chk_syslog", "silent_comfirm")],
                                 [(0, "API error: response: (null)   httpCode : 0 . ")] * 2)
                self.assertEqual(resultados[("chk_ws", "postws")], [(0, "Request failed . ")])
                self.assertEqual(resultados[("chk_ws", "wsresult")], [(0, "Request failed . ")])
                self.assertEqual(resultados[("upd_tls", "html_check")], [(0, "Internal error:  . ")])
                self.assertEqual(campos[-1]["teste"], "tst_end")
                falhas = [m for m in r.mensagens_dados() if "equisicao falhou : Timeout was reached" in m]
                self.assertEqual(len(falhas), 5, falhas)


if __name__ == "__main__":
    unittest.main()
