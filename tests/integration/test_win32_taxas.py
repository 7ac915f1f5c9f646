"""The Windows program under Wine gives the verdicts the native program gives: the same
rate rows for chosen attempt and success counts, the same end of the log's cut at a
line dated before 1970, and local time from the machine whatever TZ says."""
import datetime
import os
import re
import shutil
import struct
import subprocess
import time
import unittest

from apoio import HORA, SOB_WINE, TesteComPasta
from coletor import ColetorUdp, analisar_datagrama  # tests/tools, put on the path by apoio
import embaralhador
import log_cliente
import pdv
from test_causas import causas_do_log, mensagens_main
from test_servicos_web import TesteComServicos
from test_win32_datagramas import esperar_silencio

PROGRAMA_NATIVO = os.environ.get("VEXDIAGNOSE_BIN_NATIVO")


def ok(servidor):
    return "s_connect: connected %s (TLS 1.3)" % servidor


def falha(servidor):
    return "s_connect: %s falhou: tempo esgotado" % servidor


INTEIRO = "SSL_write: 512 bytes sent to socket, sent to TLS, 0 byte(s) pendentes"
SOBRA = "SSL_write: 512 bytes sent to socket, sent to TLS, 17 byte(s) pendentes"

def simples(x):
    """x rounded to single precision (from a double, which holds these quotients and
    products closely enough that the one rounding is the correct one)."""
    return struct.unpack("<f", struct.pack("<f", x))[0]


def porcentagem(sucessos, tentativas):
    return int(simples(simples(sucessos / tentativas) * 100.0))


# Server, successes, attempts and the percentage in single precision: 51 of 100 is 51
# (the x87's unrounded ratio gave 50, a failure), 7 of 10 is 70 and 9 of 10 is 90 (69
# and 89 unrounded), 53 of 100 is 52 on both.
PARES = [("srv51.exemplo:443", 51, 100, 51), ("srv7.exemplo:443", 7, 10, 70), ("srv9.exemplo:443", 9, 10, 90),
         ("srv53.exemplo:443", 53, 100, 52), ("srv1de3.exemplo:443", 1, 3, porcentagem(1, 3)),
         ("srv29.exemplo:443", 29, 100, porcentagem(29, 100)), ("srv57.exemplo:443", 57, 100, porcentagem(57, 100))]
ENVIOS = (51, 100, 51)


def linhas_das_taxas():
    """Every attempt and send inside the narrowest window, servers interleaved."""
    eventos = []
    for servidor, sucessos, tentativas, _ in PARES:
        eventos += [(i / tentativas, ok(servidor) if i < sucessos else falha(servidor)) for i in range(tentativas)]
    inteiros, envios, _ = ENVIOS
    eventos += [(i / envios, INTEIRO if i < inteiros else SOBRA) for i in range(envios)]
    eventos.sort(key=lambda e: e[0])
    return [(17000 - 50 * n, texto) for n, (_, texto) in enumerate(eventos)]


@unittest.skipUnless(SOB_WINE and PROGRAMA_NATIVO, "needs the Windows program under Wine and the native one")
class TesteMesmasTaxas(TesteComPasta):
    def preparar(self, escrever_log):
        """A PDV with the client's configuration for the servers; escrever_log(path)
        writes its output log."""
        shutil.rmtree(self.pasta)
        os.makedirs(self.pasta)
        valores = {"psk_keys": embaralhador.embaralhar(embaralhador.chave_psk(), pdv.ID_PADRAO)}
        ambiente = pdv.criar_pdv(self.pasta, valores=valores)
        instalacao = pdv.pasta_instalacao(os.path.join(self.pasta, "Arquivos de Programas"))
        servidores = [p[0] for p in PARES]
        embaralhador.escrever_crypto(instalacao, embaralhador.configuracao(servidores, saida="saida.log"),
                                     pdv.ID_PADRAO)
        escrever_log(os.path.join(instalacao, "saida.log"))
        return ambiente

    def rodar_nativo(self, ambiente):
        env = pdv.aplicar_ambiente(dict(os.environ), ambiente)
        subprocess.run([PROGRAMA_NATIVO, "-s"], cwd=self.pasta, env=env, capture_output=True, timeout=120,
                       check=True)

    def rodar_windows(self, ambiente):
        self.assertEqual(self.executar("-s", ambiente=ambiente).codigo, 0)

    def taxas(self, rodar, ambiente):
        """The rate rows of one silent run: (check, action, result, message)."""
        shutil.rmtree(os.path.join(self.pasta, "logs"), ignore_errors=True)
        os.makedirs(os.path.join(self.pasta, "logs"))
        with ColetorUdp() as coletor:
            rodar(dict(ambiente, **self.configurar(hostColetorSyslog=coletor.endereco)))
            recebidos = esperar_silencio(coletor)
        campos = [analisar_datagrama(d) for d in recebidos]
        self.assertTrue(all(campos), recebidos)
        self.assertEqual(campos[-1]["teste"], "tst_end")
        return [(c["teste"], c["acao"], c["resultado"], c["mensagem"]) for c in campos
                if c["teste"] in ("srv_tls", "srv_end")]

    def test_mesmas_taxas_nos_dois_programas(self):
        linhas = linhas_das_taxas()
        ambiente = self.preparar(lambda caminho: log_cliente.escrever_log(caminho, linhas, cabecalho="inicio do log"))
        nativas = self.taxas(self.rodar_nativo, ambiente)
        windows = self.taxas(self.rodar_windows, ambiente)
        esperadas = []
        for acao in ("8h", "2h", "30m"):
            for servidor, _, _, porcentagem in PARES:
                esperadas.append(("srv_tls", acao, porcentagem,
                                  ("%s . " if porcentagem > 50 else "INVALID  %s . ") % servidor))
        esperadas += [("srv_end", acao, ENVIOS[2], "validated") for acao in ("8h", "2h", "30m")]
        self.assertEqual(nativas, esperadas)
        self.assertEqual(windows, nativas)

    def test_linha_antes_de_1970_encerra_o_corte_nos_dois(self):
        """Two successes, a line dated 1969, a failure: the cut ends at the old line on
        both (0 of 1), where a line that does not convert would be passed over (2 of 3)."""
        servidor = PARES[0][0]
        for antiga in ("1969.07.20 20:17:40 heartbeat", "1950.02.28 23:59:59 " + ok(servidor)):
            with self.subTest(antiga):
                def escrever(caminho):
                    log_cliente.escrever_log(caminho, [(900, ok(servidor)), (800, ok(servidor))],
                                             cabecalho="inicio do log")
                    with open(caminho, "ab") as arquivo:
                        arquivo.write((antiga + "\n").encode())
                    log_cliente.escrever_log(caminho, [(100, falha(servidor))], modo="ab")
                ambiente = self.preparar(escrever)
                nativas = self.taxas(self.rodar_nativo, ambiente)
                windows = self.taxas(self.rodar_windows, ambiente)
                do_servidor = [t for t in nativas if t[3].endswith(servidor + " . ")]
                self.assertEqual(do_servidor, [("srv_tls", a, 0, "INVALID  %s . " % servidor)
                                               for a in ("8h", "2h", "30m")])
                self.assertEqual(windows, nativas)


def hora_do_registro(registro):
    """The local time a main-log record was written, as a naive datetime of this year
    (the log leaves the year out)."""
    return datetime.datetime.strptime("%d %s" % (datetime.datetime.now().year, registro[:15]), "%Y %b %d %H:%M:%S")


@unittest.skipUnless(SOB_WINE, "the Windows program's local time under Wine")
class TesteFusoDoSistema(TesteComServicos):
    """Wine takes the machine's time zone from TZ, and the Windows program sees that TZ
    in its own environment, where the run time reads "Australia/Sydney" as UTC. The
    services stand-in answers in this process's local time, so a program on another
    clock than the machine's names a clock cause and misses the syslog arrival."""

    def setUp(self):
        super().setUp()
        self.s = self.iniciar_servicos()

    def rodar_no_fuso(self, tz_maquina, tz_windows):
        antigo = os.environ.get("TZ")
        if tz_maquina:
            os.environ["TZ"] = tz_maquina
        else:
            os.environ.pop("TZ", None)
        time.tzset()
        try:
            s = self.s
            ambiente = self.ambiente_para(s)
            ambiente["TZ"] = tz_maquina
            if tz_windows:
                # Only in the Windows environment: the machine's zone stays as it is.
                self.maquina.wine("reg", "add", r"HKCU\Environment", "/v", "TZ", "/d", tz_windows, "/f")
            shutil.rmtree(os.path.join(self.pasta, "logs"), ignore_errors=True)
            r = self.executar("-s", ambiente=ambiente)
            agora = datetime.datetime.now()
            self.assertEqual(r.codigo, 0)
            campos = self.campos(s)
        finally:
            if antigo is None:
                os.environ.pop("TZ", None)
            else:
                os.environ["TZ"] = antigo
            time.tzset()
        return r, campos, agora

    def test_hora_local_vem_do_sistema(self):
        casos = [
            ("machine in UTC, no TZ", None, None),
            ("machine in Sydney, TZ=Australia/Sydney", "Australia/Sydney", None),
            ("machine in UTC, TZ=EST5EDT in the Windows environment", None, "EST5EDT"),
            ("machine in Sydney, TZ=GMT-3 in the Windows environment", "Australia/Sydney", "GMT-3"),
        ]
        for nome, tz_maquina, tz_windows in casos:
            with self.subTest(nome):
                r, campos, agora = self.rodar_no_fuso(tz_maquina, tz_windows)
                linhas = r.ler("vexdiagnose.log").decode("utf-8").replace("\r\n", "\n").split("\n")
                registros = [l for l in linhas if re.match(HORA + " # ", l)]
                self.assertTrue(registros)
                causas = causas_do_log(mensagens_main(r.ler("vexdiagnose.log")))
                self.assertFalse([c for lista in causas.values() for c in lista if c[0] == "relogio"], causas)
                por_acao = {(c["teste"], c["acao"]): c for c in campos}
                self.assertEqual(por_acao[("chk_ws", "wsresult")]["resultado"], 1)
                self.assertEqual(por_acao[("chk_syslog", "silent_comfirm")]["resultado"], 1)
                # The first and the last record within the run's minutes of the machine's clock.
                for registro in (registros[0], registros[-1]):
                    distancia = abs((agora - hora_do_registro(registro)).total_seconds())
                    self.assertLess(distancia, 300, registro)


if __name__ == "__main__":
    unittest.main()
