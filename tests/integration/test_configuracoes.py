import json
import os
import shutil
import subprocess
import unittest

from apoio import PROGRAMA, SOB_WINE, Execucao, TesteComPasta, caminho_visto


class TesteConfiguracoes(TesteComPasta):
    """The settings file as the real program finds it, and what it says about it."""

    def preparar_programa(self):
        """A copy of the program in a folder of its own, and another folder to run in."""
        programa = os.path.join(self.pasta, "programa")
        os.makedirs(programa)
        copia = os.path.join(programa, os.path.basename(PROGRAMA))
        shutil.copy2(PROGRAMA, copia)
        execucao = os.path.join(self.pasta, "execucao")
        os.makedirs(os.path.join(execucao, "logs"))
        return programa, copia, execucao

    def rodar(self, copia, execucao, ambiente):
        if SOB_WINE:
            env = self._preparar_wine(dict({"VEXDIAGNOSE_CONFIG": None, "VEXDIAGNOSE_SENHA_CHAVE": None}, **ambiente))
            processo = self.maquina.executar([copia, "-s"], cwd=execucao, env=env, capture_output=True, timeout=120)
            return Execucao(execucao, processo)
        env = {k: v for k, v in os.environ.items()
               if k not in ("VEXDIAGNOSE_CONFIG", "VEXDIAGNOSE_SENHA_CHAVE")}
        env.update(ambiente)
        # argv[0] names nothing that exists: the folder must come from the running file.
        processo = subprocess.run(["nome-qualquer", "-s"], executable=copia, cwd=execucao, env=env,
                                  capture_output=True, timeout=120)
        return Execucao(execucao, processo)

    def problemas(self, r):
        entradas = [e for e in r.dados() if e["funcao"] == "prepararConfiguracoes"]
        for e in entradas:
            self.assertEqual((e["nivel"], e["linha"]), ("ERROR", 8))
        return [e["mensagem"] for e in entradas]

    def test_arquivo_ao_lado_do_programa_e_nao_da_pasta_atual(self):
        programa, copia, execucao = self.preparar_programa()
        with open(os.path.join(programa, "vexdiagnose.json"), "w") as f:
            json.dump({"hostPortl": "x", "tempoLimiteConexaoSegundos": "0"}, f)
        # A file in the current folder is not the one read.
        with open(os.path.join(execucao, "vexdiagnose.json"), "w") as f:
            json.dump({"chaveDaPastaAtual": "x"}, f)
        r = self.rodar(copia, execucao, {})
        self.assertEqual(r.codigo, 0)
        problemas = self.problemas(r)
        arquivo = caminho_visto(os.path.join(programa, "vexdiagnose.json"))
        self.assertTrue(any(arquivo in p and '"hostPortl"' in p for p in problemas), problemas)
        self.assertTrue(any(arquivo in p and '"tempoLimiteConexaoSegundos"' in p for p in problemas), problemas)
        self.assertFalse(any("chaveDaPastaAtual" in p for p in problemas), problemas)
        # The shipped page is looked for beside the program as well.
        pagina = caminho_visto(os.path.join(programa, "data", "pagina_integridade.html"))
        self.assertTrue(any(pagina in p for p in problemas), problemas)
        # The problems come right after the arguments, before any check.
        funcoes = [e["funcao"] for e in r.dados()]
        primeiro = funcoes.index("prepararConfiguracoes")
        self.assertEqual(set(funcoes[:primeiro]), {"argumentCheck"})

    def test_variavel_de_ambiente_e_sem_arquivo(self):
        programa, copia, execucao = self.preparar_programa()
        os.makedirs(os.path.join(programa, "data"))
        with open(os.path.join(programa, "data", "pagina_integridade.html"), "w") as f:
            f.write("<html></html>")
        r = self.rodar(copia, execucao, {"VEXDIAGNOSE_CONFIG": "nao-existe.json"})
        self.assertEqual(self.problemas(r), ["configurações: o arquivo nao-existe.json não existe; "
                                             "usando os valores padrão"])

    def test_senha_nunca_aparece_em_log_nem_na_saida(self):
        programa, copia, execucao = self.preparar_programa()
        senha_arquivo, senha_ambiente = "Senh4DoArquivoX", "Senh4DoAmbienteY"
        with open(os.path.join(programa, "vexdiagnose.json"), "w") as f:
            json.dump({"senhaChaveClienteUpdate": senha_arquivo, "chaveClienteUpdate": "falta.pem",
                       "hostUpdate": 7}, f)
        r = self.rodar(copia, execucao, {"VEXDIAGNOSE_SENHA_CHAVE": senha_ambiente})
        self.assertTrue(self.problemas(r))
        textos = [r.saida, r.erros, r.ler("vexdiagnose.log") or b"", r.ler("vexdiagnose.diag") or b""]
        textos += [("%s %s" % (e["funcao"], e["mensagem"])).encode() for e in r.dados()]
        for senha in (senha_arquivo, senha_ambiente):
            for texto in textos:
                self.assertNotIn(senha.encode(), texto)


if __name__ == "__main__":
    unittest.main()
