"""The likely cause of each failed check, provoked end to end: silent runs on scratch
PDVs against the services stand-in, each with one fault, and the cause read back from
the main log ("Causa provável (CODE): TEXT" before the check's closing line) and from
the data log (the cause and its evidence)."""
import base64
import json
import os
import re
import shutil
import unittest

from apoio import HORA, SOB_WINE
import coletor
import embaralhador
import log_cliente
import pdv
import servicos
from test_servicos_web import TesteComServicos
from test_suporte import suporte

SERVIDOR = "srv1.exemplo:443"
CONFIGURACAO = embaralhador.configuracao([SERVIDOR], saida="saida.log")
PSK = embaralhador.embaralhar(embaralhador.chave_psk(), pdv.ID_PADRAO)

CONECTOU = "s_connect: connected %s (TLS 1.3)" % SERVIDOR
FALHOU = "s_connect: %s falhou: tempo esgotado" % SERVIDOR
INTEIRO = "SSL_write: 512 bytes sent to socket, sent to TLS, 0 byte(s) pendentes"
SOBRA = "SSL_write: 512 bytes sent to socket, sent to TLS, 17 byte(s) pendentes"
LOG_BOM = [(900 - 10 * i, CONECTOU) for i in range(4)] + [(500 - 10 * i, INTEIRO) for i in range(4)]
LOG_RUIM = [(900 - 10 * i, FALHOU) for i in range(4)] + [(500 - 10 * i, SOBRA) for i in range(3)] + [(100, INTEIRO)]


def mensagens_main(conteudo):
    """The main log's records; a record may hold line feeds of its own (a page, whose
    own CR LF the Windows program writes as CR CR LF) and bytes that are no UTF-8 (a
    compressed page), shown as escapes."""
    registros = []
    texto = (conteudo or b"").replace(b"\r\n", b"\n") if SOB_WINE else (conteudo or b"")
    for linha in texto.decode("utf-8", "backslashreplace").split("\n"):
        m = re.match(HORA + " # (.*)$", linha, re.S)
        if m:
            registros.append(m.group(1))
        elif registros:
            registros[-1] += "\n" + linha
    return registros


def causas_do_log(mensagens):
    """(check, action) -> [(code, text)] from the main log's messages."""
    causas, pendente = {}, None
    for m in mensagens:
        achado = re.match(r"Causa provável \(([a-z_]+)\): (.*)$", m, re.S)
        if achado:
            pendente = (achado.group(1), achado.group(2))
            continue
        fim = re.match(r"FINALIZANDO TESTE: (\S+)  ACTION: (\S*)$", m)
        if fim:
            if pendente:
                causas.setdefault((fim.group(1), fim.group(2)), []).append(pendente)
            pendente = None
    return causas


class TesteCausas(TesteComServicos):
    def setUp(self):
        super().setUp()
        self.s = self.iniciar_servicos()

    def rodar(self, chaves=None, roteiro=None, texto_configuracoes=None, sem_configuracoes=False, pdv_opcoes=None,
              crypto_id=pdv.ID_PADRAO, linhas=LOG_BOM, com_log=True):
        """One silent run with one fault; returns the causes by (check, action)."""
        shutil.rmtree(os.path.join(self.pasta, "logs"), ignore_errors=True)
        self.s.mudar_roteiro(roteiro or {})
        chaves = dict(chaves or {})
        ambiente = self.ambiente_para(self.s, **{k: v for k, v in chaves.items() if v is not None})
        if any(v is None for v in chaves.values()):
            with open(ambiente["VEXDIAGNOSE_CONFIG"], encoding="utf-8") as arquivo:
                escritas = json.load(arquivo)
            with open(ambiente["VEXDIAGNOSE_CONFIG"], "w", encoding="utf-8") as arquivo:
                json.dump({k: v for k, v in escritas.items() if chaves.get(k, "") is not None}, arquivo)
        opcoes = {"valores": {"psk_keys": PSK}}
        opcoes.update(pdv_opcoes or {})
        instalacao = pdv.pasta_instalacao(os.path.join(self.pasta, "Arquivos de Programas"))
        shutil.rmtree(instalacao, ignore_errors=True)
        ambiente.update(pdv.criar_pdv(self.pasta, **opcoes))
        if os.path.isdir(instalacao):
            embaralhador.escrever_crypto(instalacao, CONFIGURACAO, crypto_id)
            saida = os.path.join(instalacao, "saida.log")
            if com_log:
                log_cliente.escrever_log(saida, linhas, cabecalho="inicio do log")
            elif os.path.exists(saida):
                os.remove(saida)
        if texto_configuracoes is not None:
            # Bytes as they are: a file in another encoding.
            if isinstance(texto_configuracoes, str):
                texto_configuracoes = texto_configuracoes.encode("utf-8")
            with open(ambiente["VEXDIAGNOSE_CONFIG"], "wb") as arquivo:
                arquivo.write(texto_configuracoes)
        if sem_configuracoes:
            ambiente["VEXDIAGNOSE_CONFIG"] = os.path.join(self.pasta, "nao-existe", "vexdiagnose.json")
        # A diag line of an earlier run, so that the silent run packs its bundle too.
        os.makedirs(os.path.join(self.pasta, "logs"))
        with open(os.path.join(self.pasta, "logs", "vexdiagnose.diag"), "w") as arquivo:
            arquivo.write("Dec 01 10:00:00 # TEST[chk_tls   ] NUMBER[1] ACTION[files          ] RESULT[ 0  ] MESSAGE[x . ]\n")
        pacote = os.path.join(self.pasta, "vxe-%s.zip" % pdv.ID_PADRAO)
        if os.path.exists(pacote):
            os.remove(pacote)
        r = self.executar("-s", ambiente=ambiente)
        self.assertEqual(r.codigo, 0, r.erros[-2000:])
        self.ultima = r
        # What the support desk reads of the same run, from its bundle.
        relatorio = suporte(self, "pacote", "--json", pacote)
        self.assertIn(relatorio.codigo, (0, 3), relatorio.erros)
        self.pacote = json.loads(relatorio.saida)
        self.checks_do_pacote = self.pacote["checks"]
        return causas_do_log(mensagens_main(r.ler("vexdiagnose.log")))

    def conferir(self, causas, check, codigo, *trechos):
        self.assertIn(check, causas, "no cause for %s %s: %r" % (check + (causas,)))
        vistos = causas[check]
        self.assertEqual([c for c, _ in vistos], [codigo] * len(vistos), vistos)
        print("%s %s: Causa provável (%s): %s" % (check + vistos[0]))
        for trecho in trechos:
            self.assertIn(trecho, vistos[0][1])
        # The bundle's report tells the same failures with the same causes.
        do_pacote = [(c["causa"]["codigo"], c["causa"]["texto"]) for c in self.checks_do_pacote
                     if (c["teste"], c["acao"]) == check and not c["passou"]]
        self.assertEqual(do_pacote, vistos)
        # The data log holds the same cause, and its evidence right after it.
        dados = [e for e in self.ultima.dados() if e["funcao"] == "registrarCausa"]
        textos = [e["mensagem"] for e in dados if e["linha"] == 1]
        self.assertIn("Causa provável (%s): %s" % vistos[0], textos)
        evidencias = [e["mensagem"] for e in dados if e["linha"] == 2]
        self.assertEqual(len(evidencias), len(textos))
        self.assertTrue(all(e.startswith("Evidência: ") for e in evidencias), evidencias)
        return vistos[0][1]

    def test_um_pdv_sao_nao_tem_causa(self):
        causas = self.rodar()
        self.assertEqual(causas, {})

    def test_configuracoes(self):
        with self.subTest("arquivo ausente"):
            causas = self.rodar(sem_configuracoes=True)
            for check in (("chk_ws", "postws"), ("upd_tls", "html_check"), ("chk_syslog", "silent_comfirm")):
                self.conferir(causas, check, "configuracoes_ausentes", "não existe", "nao-existe")
        with self.subTest("nao e JSON"):
            causas = self.rodar(texto_configuracoes='{\n  "hostUpdate": "x",,\n}\n')
            # Where the parser stopped, at the second comma or just after it.
            texto = self.conferir(causas, ("chk_ws", "postws"), "configuracoes_invalidas", "erro na linha 2, coluna ")
            self.assertRegex(texto, r"coluna 2[12]$")
        with self.subTest("em outra codificacao"):
            chaves = {"hostUpdate": self.s.endereco, "hostPortal": self.s.endereco}
            causas = self.rodar(texto_configuracoes=json.dumps(chaves).encode("utf-16-le"))
            for check in (("chk_ws", "postws"), ("upd_tls", "html_check")):
                self.conferir(causas, check, "configuracoes_invalidas",
                              "está em UTF-16 LE sem a marca de ordem dos bytes (BOM): salve-o como UTF-8")
        with self.subTest("valor que nao e texto"):
            causas = self.rodar(texto_configuracoes=json.dumps({"hostUpdate": 5, "hostPortal": self.s.endereco}))
            self.conferir(causas, ("chk_ws", "postws"), "configuracoes_invalidas", '"hostUpdate" deve ser um texto')
        with self.subTest("chave com erro de digitacao"):
            causas = self.rodar(chaves={"hostUpdate": None, "hostUpdat": self.s.endereco})
            self.conferir(causas, ("chk_ws", "wsresult"), "chave_desconhecida", '"hostUpdat"', 'seria "hostUpdate"')
        with self.subTest("host vazio"):
            causas = self.rodar(chaves={"hostUpdate": ""})
            self.conferir(causas, ("chk_ws", "postws"), "servico_nao_configurado", '"hostUpdate" está vazia')
            # The other services are configured and pass.
            self.assertNotIn(("upd_tls", "html_check"), causas)
        with self.subTest("coletor sem host"):
            # A stand-in of its own: the collector must not remember the runs before.
            self.s = servicos.Servicos(os.path.join(self.pasta, "pki-coletor"))
            self.s.iniciar()
            self.addCleanup(self.s.parar)
            causas = self.rodar(chaves={"hostColetorSyslog": ""})
            self.conferir(causas, ("chk_syslog", "silent_comfirm"), "servico_nao_configurado", '"hostColetorSyslog"')

    def test_caminho_ate_o_servico(self):
        with self.subTest("nome que nao resolve"):
            causas = self.rodar(chaves={"hostUpdate": "servico-de-teste.invalid", "tempoLimiteConexaoSegundos": "5"})
            self.conferir(causas, ("chk_ws", "postws"), "nome_nao_resolvido", "servico-de-teste.invalid")
        with self.subTest("porta sem ninguem"):
            livre, soquetes = servicos.vincular_em_endereco_livre()
            for s in soquetes.values():
                s.close()
            causas = self.rodar(chaves={"hostUpdate": livre})
            self.conferir(causas, ("chk_ws", "postws"), "conexao_recusada", livre + " porta 5019")
        for fase, limite in (("antes", "limite de conexão de 1 s"), ("depois", "limite da transferência de 3 s")):
            with self.subTest("servidor calado " + fase):
                causas = self.rodar(chaves={"tempoLimiteConexaoSegundos": "1", "tempoLimiteTransferenciaSegundos": "3"},
                                    roteiro={"silencio": {"update": fase}})
                self.conferir(causas, ("chk_ws", "postws"), "sem_resposta", limite)
        with self.subTest("proxy que intercepta o TLS"):
            causas = self.rodar(roteiro={"outra_ca": ["update"]})
            texto = self.conferir(causas, ("chk_ws", "postws"), "certificado_do_servidor", "proxy ou antivírus",
                                  "emitido por \"")
            self.assertIn(self.s.endereco, texto)
        with self.subTest("servidor so com TLS 1.2"):
            causas = self.rodar(roteiro={"tls12": ["update"]})
            self.conferir(causas, ("chk_ws", "postws"), "tls_recusado", "TLS 1.3")

    def test_certificado_do_cliente(self):
        casos = [
            ("sem senha", {"senhaChaveClienteUpdate": ""}, "nenhuma senha foi configurada"),
            ("senha errada", {"senhaChaveClienteUpdate": "errada123"}, "está errada"),
            ("chave que nao e PEM", {"chaveClienteUpdate": servicos.PAGINA}, "não contém uma chave PEM legível"),
            ("chave de outro certificado", {"chaveClienteUpdate": self.s.pki["servidor.key"]}, "não combinam"),
            ("arquivo da chave ausente", {"chaveClienteUpdate": os.path.join(self.pasta, "sumiu.pem")},
             "não pôde ser lido"),
        ]
        for nome, chaves, trecho in casos:
            with self.subTest(nome):
                causas = self.rodar(chaves=chaves)
                for acao in ("postws", "wsresult"):
                    self.conferir(causas, ("chk_ws", acao), "certificado_do_cliente", trecho)

    def test_respostas(self):
        with self.subTest("status 503"):
            causas = self.rodar(roteiro={"update": {"status": 503}})
            self.conferir(causas, ("chk_ws", "postws"), "resposta_http", "status HTTP 503")
        with self.subTest("pagina de proxy com 200"):
            causas = self.rodar(roteiro={"update": {"corpo": "<html><body>bloqueado</body></html>"}})
            # A page under the JSON type that was asked for is still told as a page.
            self.conferir(causas, ("chk_ws", "postws"), "resposta_invalida", "uma página HTML no lugar do JSON",
                          "Content-Type application/json", 'começo: "<html><body>bloqueado</body></html>")')
        with self.subTest("result diferente de 0"):
            causas = self.rodar(roteiro={"update": {"result": "1"}})
            self.conferir(causas, ("chk_ws", "wsresult"), "resposta_invalida", '"result" é "1"')
        with self.subTest("relogio 5 horas atras do servidor"):
            causas = self.rodar(roteiro={"update": {"deslocamento": 5 * 3600 + 30}})
            self.conferir(causas, ("chk_ws", "wsresult"), "relogio", "5 h 00 min atrasado")
        with self.subTest("relogio adiantado"):
            causas = self.rodar(roteiro={"update": {"deslocamento": -(6 * 3600 + 15 * 60 + 30)}})
            self.conferir(causas, ("chk_ws", "wsresult"), "relogio", "6 h 15 min adiantado")

    def test_pagina_e_chegada(self):
        with open(servicos.PAGINA, "rb") as arquivo:
            pagina = arquivo.read()
        with self.subTest("linhas com LF"):
            causas = self.rodar(roteiro={"pagina": {"forma": "lf"}})
            primeira = pagina.index(b"\r\n")
            self.conferir(causas, ("upd_tls", "html_check"), "pagina_alterada", "a partir do byte %d" % primeira,
                          'esperado "\\r\\n', 'recebido "\\n')
        with self.subTest("pagina cortada"):
            causas = self.rodar(roteiro={"pagina": {"corpo": pagina[:100].decode("utf-8", "ignore")}})
            self.conferir(causas, ("upd_tls", "html_check"), "pagina_alterada", "uma é o começo da outra")
        with self.subTest("pagina com 404"):
            causas = self.rodar(roteiro={"pagina": {"status": 404}})
            self.conferir(causas, ("upd_tls", "html_check"), "resposta_http", "status HTTP 404")
        with self.subTest("datagrama nunca chegou"):
            causas = self.rodar(roteiro={"portal": {"timestamp": "nulo"}})
            self.conferir(causas, ("chk_syslog", "silent_comfirm"), "syslog_nao_chegou", "nunca recebeu",
                          "porta UDP 3501")
        with self.subTest("datagrama antigo"):
            causas = self.rodar(roteiro={"portal": {"timestamp": {"deslocamento": -3 * 3600 - 60}}})
            self.conferir(causas, ("chk_syslog", "silent_comfirm"), "syslog_nao_chegou", "há 3 h 01 min")

    def test_cliente(self):
        with self.subTest("inativo"):
            causas = self.rodar(pdv_opcoes={"valores": {"psk_keys": PSK, "stt": "Inativo"}})
            self.conferir(causas, ("chk_tls", "stt"), "cliente_inativo", '"stt"', '"Inativo"', '"Ativo"')
        with self.subTest("arquivos ausentes"):
            presentes = [a for a in pdv.ARQUIVOS_DO_CLIENTE if a not in ("vexsobre.exe", "7za.exe")]
            causas = self.rodar(pdv_opcoes={"arquivos": presentes})
            self.conferir(causas, ("chk_tls", "files"), "arquivos_ausentes", "reinstale o cliente",
                          "vexsobre.exe, 7za.exe")
        with self.subTest("valores ausentes"):
            causas = self.rodar(pdv_opcoes={"ausentes": ["port", "code"]})
            self.conferir(causas, ("chk_tls", "reg_key"), "valores_ausentes", "port, code")
        with self.subTest("cliente nao instalado"):
            causas = self.rodar(pdv_opcoes={"sem_pasta": True})
            self.conferir(causas, ("chk_tls", "files"), "cliente_nao_instalado", "Norvane")
            self.conferir(causas, ("srv_end", "8h"), "cliente_nao_instalado")
        with self.subTest("configuracao de outro PDV"):
            causas = self.rodar(crypto_id=999)
            self.conferir(causas, ("chk_cfg", "crypto"), "configuracao_cliente", "id deste PDV (%s)" % pdv.ID_PADRAO)
            self.conferir(causas, ("srv_tls", "8h"), "configuracao_cliente")
        with self.subTest("chave psk que nao se decifra"):
            causas = self.rodar(pdv_opcoes={"valores": {"psk_keys": "1/2/3"}})
            self.conferir(causas, ("chk_cfg", "psk"), "chave_psk", '"psk_keys"')
        with self.subTest("conexoes e envios falhando"):
            causas = self.rodar(linhas=LOG_RUIM)
            for acao in ("8h", "2h", "30m"):
                self.conferir(causas, ("srv_tls", acao), "conexoes_falhando", SERVIDOR,
                              "0 de 4 tentativas com sucesso nas últimas 80 h (a janela de 8h), 0 de 4 nas últimas "
                              "20 h (a janela de 2h e 30m), 0 de 4 nas últimas 5 h")
                self.conferir(causas, ("srv_end", acao), "envios_falhando", "1 de 4 sem sobra")
        with self.subTest("log do cliente ausente"):
            causas = self.rodar(com_log=False)
            self.conferir(causas, ("srv_tls", "2h"), "log_do_cliente", "saida.log")
            self.conferir(causas, ("srv_end", "30m"), "log_do_cliente", "saida.log")

    def test_taxas_pela_idade_das_linhas(self):
        """Each line of the client's log counts in the windows its age falls in, in any
        order; lines dated ahead of this PDV's clock count as the newest."""
        # A PDV clock 400 h 30 min behind its log: the lead told is "400 h" however long
        # the run takes to reach the rate checks.
        atraso = 400 * 3600 + 1800
        casos = [
            # The clock went 30 h back for a moment, then was set right: the failures
            # before that line are still within 2 h.
            ("relogio errado e acertado",
             [(3600, FALHOU), (3500, SOBRA), (1800, FALHOU), (1700, SOBRA), (108000, INTEIRO), (60, "outra linha")],
             {"srv_tls": ("conexoes_falhando", "0 de 2 nas últimas 20 h (a janela de 2h e 30m)"),
              "srv_end": ("envios_falhando", "1 de 3 sem sobra (\" 0 byte(s)\") nas últimas 80 h (a janela de 8h), "
                                             "0 de 2 nas últimas 20 h (a janela de 2h e 30m)")}),
            # Every line ahead of the clock: their own rate, the clock named.
            ("relogio do PDV atras do log inteiro",
             [(-atraso + 120, CONECTOU), (-atraso + 100, SOBRA), (-atraso + 60, FALHOU), (-atraso + 50, SOBRA),
              (-atraso, FALHOU)],
             {"srv_tls": ("relogio", "5 linhas do log do cliente estão datadas até 400 h ",
                          " min à frente do relógio deste PDV: o relógio foi atrasado?",
                          "1 de 3 tentativas de conexão com %s com sucesso nas últimas 20 h (a janela de 2h e 30m), "
                          "1 de 3 nas linhas adiantadas" % SERVIDOR),
              "srv_end": ("relogio", "0 de 2 envios sem sobra nas últimas 20 h")}),
        ]
        for nome, linhas, esperado in casos:
            with self.subTest(nome):
                causas = self.rodar(linhas=linhas)
                for acao in ("2h", "30m"):
                    for check, (codigo, *trechos) in esperado.items():
                        self.conferir(causas, (check, acao), codigo, *trechos)
                        # The check's figure, as the bundle's report reads it.
                        figuras = [c["resultado"] for c in self.checks_do_pacote
                                   if (c["teste"], c["acao"]) == (check, acao)]
                        self.assertEqual(figuras, [33 if check == "srv_tls" and codigo == "relogio" else 0], figuras)

    def test_pagina_nao_escreve_no_log(self):
        """A changed page's bytes go into the main log (the page, the check's text, the
        cause) escaped: forged records in it add none, and a difference inside an
        accented letter leaves a cause of valid UTF-8."""
        with open(servicos.PAGINA, "rb") as arquivo:
            pagina = arquivo.read()
        # "ç" becomes "ã": the pages differ at the letter's second byte, and the cause
        # shows both from the letter's first.
        letra = pagina.index("ç".encode())
        alterada = pagina[:letra] + "ã".encode() + pagina[letra + 2:]
        fim = alterada.index(b"</body>")
        forjadas = (b"\nFeb 01 10:00:00 # FINALIZANDO TESTE: chk_tls  ACTION: files"
                    b"\r\nFeb 01 10:00:00 # INICIANDO TESTE: chk_cfg  ACTION: crypto"
                    b"\nFeb 01 10:00:00 # Causa prov\xc3\xa1vel (relogio): forjada\x1b[2J\xff\xc3"
                    b"\nFeb 01 10:00:00 # FINALIZANDO TESTE: chk_cfg  ACTION: crypto\n")
        com_forjadas = alterada[:fim] + forjadas + alterada[fim:]

        vistos = {}
        for nome, corpo in (("simples", alterada), ("com linhas forjadas", com_forjadas)):
            with self.subTest(nome):
                causas = self.rodar(roteiro={"pagina": {"corpo": corpo}})
                bruto = self.ultima.ler("vexdiagnose.log")
                bruto.decode("utf-8")  # strict: the whole log is UTF-8
                linhas = bruto.replace(b"\r\n", b"\n").split(b"\n") if SOB_WINE else bruto.split(b"\n")
                self.assertEqual(linhas[-1], b"")
                # Every line is a record of this run: none is the page's.
                for linha in linhas[:-1]:
                    self.assertRegex(linha.decode(), "^" + HORA + " # ")
                    self.assertFalse(linha.startswith(b"Feb 01 10:00:00"), linha[:120])
                registros = mensagens_main(bruto)
                self.assertEqual(len(registros), len(linhas) - 1)
                texto = self.conferir(causas, ("upd_tls", "html_check"), "pagina_alterada",
                                      "a partir do byte %d" % letra, 'esperado "ção de', 'recebido "ãão de')
                self.assertNotIn(("chk_cfg", "crypto"), causas)
                rodada = self.pacote["execucao"]["rodada"]
                vistos[nome] = (registros, [(c["teste"], c["acao"], c["passou"]) for c in self.checks_do_pacote], texto,
                                (rodada["checks"], rodada["falhas"]))
        simples, forjada = vistos["simples"], vistos["com linhas forjadas"]
        # The same records and the same checks as for the plain changed page.
        self.assertEqual(len(forjada[0]), len(simples[0]))
        marcos = lambda registros: [r for r in registros if re.match("(INICIANDO|FINALIZANDO) TESTE: ", r)]
        self.assertEqual(marcos(forjada[0]), marcos(simples[0]))
        self.assertEqual(forjada[1], simples[1])
        self.assertEqual(forjada[3], simples[3])  # the round's count of checks and its failures
        self.assertEqual(forjada[2], simples[2])  # the cause's piece ends before the forged lines
        html = [r for r in forjada[0] if r.startswith("html invalido: ")]
        self.assertEqual(len(html), 1)
        self.assertIn("\\nFeb 01 10:00:00 # FINALIZANDO TESTE: chk_tls  ACTION: files\\r\\nFeb 01", html[0])
        self.assertIn("forjada\\x1B[2J\\xFF\\xC3\\n", html[0])

    def test_pagina_de_20_kb_no_datagrama(self):
        """A changed page of 20 KB: its html_check datagram is trimmed to the buffer and
        still closes its quote, and its Base64 gives the page's start and the trim."""
        with open(servicos.PAGINA, "rb") as arquivo:
            pagina = arquivo.read()
        fim = pagina.index(b"</body>")
        bloqueio = "<p>Acesso bloqueado pela inspeção de conteúdo: ação não permitida.</p>\r\n".encode()
        grande = pagina[:fim] + bloqueio * (20480 // len(bloqueio)) + pagina[fim:]
        self.assertGreater(len(grande), 20000)
        antes = len(self.s.datagramas)
        causas = self.rodar(roteiro={"pagina": {"corpo": grande}})
        datagramas = [d for _, d in self.s.datagramas[antes:] if b'"upd_tls","5","html_check"' in d]
        self.assertEqual(len(datagramas), 1, [d[:100] for _, d in self.s.datagramas[antes:]])
        datagrama = datagramas[0]
        self.assertLessEqual(len(datagrama), 16382)
        self.assertTrue(datagrama.endswith(b'" '), datagrama[-60:])
        campos = coletor.analisar_datagrama(datagrama)
        self.assertIsNotNone(campos, datagrama[:200] + b"..." + datagrama[-60:])
        self.assertEqual(campos["resultado"], 0)
        bruta = base64.b64decode(campos["base64"], validate=True)
        mensagem = bruta.decode("utf-8")  # strict: trimmed between letters
        achado = re.search(rb" \[cortado: (\d+) de (\d+) bytes\]$", bruta)
        self.assertIsNotNone(achado, mensagem[-80:])
        mantidos, total = int(achado.group(1)), int(achado.group(2))
        self.assertEqual(achado.start(), mantidos)
        self.assertLess(mantidos, total)
        # The message as the check composed it, its start kept as it is.
        self.assertTrue(mensagem.startswith("INVALID  response: <!DOCTYPE html>"), mensagem[:80])
        self.assertIn(bloqueio.decode(), mensagem)
        # The other datagrams of the run are whole as ever.
        for _, d in self.s.datagramas[antes:]:
            self.assertIsNotNone(coletor.analisar_datagrama(d), d[:120])
        self.conferir(causas, ("upd_tls", "html_check"), "pagina_alterada")


if __name__ == "__main__":
    unittest.main()
