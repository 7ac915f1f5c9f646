#!/usr/bin/env python3
"""Lists the integration tests as ctest entries, one per test method, so that ctest -j
spreads them over the cores and no file's tests run one after another in one entry.
A class that prepares something once for all its tests (setUpClass) stays one entry.

    listar_testes.py FILE...    prints one "module.Class.method" or "module.Class" per line

The files are read, not imported: the list is made when CMake configures, before the
programs the tests need are built."""
import ast
import os
import sys


def _testes_da_classe(classe, classes_do_arquivo):
    """The test methods of a class, its own and those of the file's classes it derives from."""
    nomes = [m.name for m in classe.body
             if isinstance(m, (ast.FunctionDef, ast.AsyncFunctionDef)) and m.name.startswith("test")]
    for base in classe.bases:
        if isinstance(base, ast.Name) and base.id in classes_do_arquivo:
            nomes += _testes_da_classe(classes_do_arquivo[base.id], classes_do_arquivo)
    return sorted(set(nomes))


def _prepara_uma_vez(classe):
    return any(isinstance(m, ast.FunctionDef) and m.name == "setUpClass" for m in classe.body)


def entradas(arquivo):
    modulo = os.path.splitext(os.path.basename(arquivo))[0]
    with open(arquivo, encoding="utf-8") as f:
        arvore = ast.parse(f.read(), arquivo)
    classes = {n.name: n for n in arvore.body if isinstance(n, ast.ClassDef)}
    saida = []
    for nome, classe in classes.items():
        testes = _testes_da_classe(classe, classes)
        if not testes:
            continue
        if _prepara_uma_vez(classe):
            saida.append("%s.%s" % (modulo, nome))
        else:
            saida += ["%s.%s.%s" % (modulo, nome, t) for t in testes]
    return saida


def main():
    for arquivo in sys.argv[1:]:
        for entrada in entradas(arquivo):
            print(entrada)


if __name__ == "__main__":
    main()
