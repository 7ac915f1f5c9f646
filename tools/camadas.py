#!/usr/bin/env python3
"""The folders of src/ as layers, as CMakeLists.txt declares them (vex_pasta lines).

    tools/camadas.py --verificar   every folder's includes are exactly the folders it
                                   names, each named folder declared before it, no
                                   circle among the folders, and README.md's layout
                                   table is the one these lines give (the build runs it)
    tools/camadas.py --readme      rewrites README.md's layout table from CMakeLists.txt
    tools/camadas.py --grafo       the folders' graph in Graphviz's dot language
Exits with 1 and says why when a check fails.
"""
import os
import re
import sys

RAIZ = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
INICIO = "<!-- camadas: generated from CMakeLists.txt by tools/camadas.py --readme -->"
FIM = "<!-- camadas: end -->"
INCLUDE = re.compile(r'^\s*#\s*include\s+"([a-z0-9_]+)/', re.M)


def declaradas():
    """The vex_pasta lines in their order: [(folder, layer, [folders it uses])]."""
    texto = open(os.path.join(RAIZ, "CMakeLists.txt"), encoding="utf-8").read()
    pastas = []
    for m in re.finditer(r"^vex_pasta\(([^)]*)\)", texto, re.M):
        partes = m.group(1).split()
        pasta, camada, usa = partes[0], None, []
        i = 1
        while i < len(partes):
            if partes[i] == "CAMADA":
                camada = int(partes[i + 1])
                i += 2
            elif partes[i] == "USA":
                usa = partes[i + 1:]
                break
            else:
                i += 1
        pastas.append((pasta, camada, usa))
    return pastas


def incluidas(pasta):
    """{folder: [files that include it]} for the sources of src/<pasta>, its own left out."""
    usos = {}
    base = os.path.join(RAIZ, "src", pasta)
    for diretorio, _, arquivos in os.walk(base):
        for nome in sorted(arquivos):
            if not nome.endswith((".h", ".cpp")):
                continue
            caminho = os.path.join(diretorio, nome)
            for usada in INCLUDE.findall(open(caminho, encoding="utf-8", errors="replace").read()):
                if usada != pasta:
                    usos.setdefault(usada, []).append(os.path.relpath(caminho, RAIZ))
    return usos


def circulo(grafo):
    """A circle among the folders as a list, or None."""
    estado = {}
    pilha = []

    def visitar(no):
        estado[no] = 1
        pilha.append(no)
        for proximo in sorted(grafo.get(no, ())):
            if estado.get(proximo) == 1:
                return pilha[pilha.index(proximo):] + [proximo]
            if proximo not in estado:
                achado = visitar(proximo)
                if achado:
                    return achado
        pilha.pop()
        estado[no] = 2
        return None

    for no in sorted(grafo):
        if no not in estado:
            achado = visitar(no)
            if achado:
                return achado
    return None


def tabela(pastas):
    linhas = ["| Layer | Folder | Uses (exactly these) |", "|---|---|---|"]
    for pasta, camada, usa in reversed(pastas):
        linhas.append("| %s | `%s/` | %s |" % (camada, pasta, ", ".join(usa) if usa else "nothing of ours"))
    return "\n".join(linhas)


def readme_com(texto, pastas):
    inicio, fim = texto.find(INICIO), texto.find(FIM)
    if inicio < 0 or fim < inicio:
        return None
    return texto[:inicio + len(INICIO)] + "\n" + tabela(pastas) + "\n" + texto[fim:]


def verificar():
    pastas = declaradas()
    erros = []
    nomes = [p for p, _, _ in pastas]
    existentes = sorted(d for d in os.listdir(os.path.join(RAIZ, "src"))
                        if os.path.isdir(os.path.join(RAIZ, "src", d)))
    for d in existentes:
        if d not in nomes:
            erros.append("src/%s/ has no vex_pasta line in CMakeLists.txt" % d)
    posicao = {p: i for i, p in enumerate(nomes)}
    camadas = {p: c for p, c, _ in pastas}
    grafo = {}
    for i, (pasta, camada, usa) in enumerate(pastas):
        if camada is None:
            erros.append("%s: no CAMADA in its vex_pasta line" % pasta)
        for usada in usa:
            if usada not in posicao:
                erros.append("%s names %s, which is no folder of CMakeLists.txt" % (pasta, usada))
            elif posicao[usada] >= i or (camadas[usada] or 0) >= (camada or 0):
                erros.append("%s names %s, which is not below it" % (pasta, usada))
        # A folder's layer is one above the highest it uses (platform/, using none, is 0),
        # so the numbers read as the longest way down to the platform layer.
        abaixo = [camadas[u] for u in usa if u in camadas and camadas[u] is not None]
        esperada = max(abaixo) + 1 if abaixo else 0
        if camada is not None and not erros and camada != esperada:
            erros.append("%s is at layer %d, but one above the highest folder it uses is %d" %
                         (pasta, camada, esperada))
        usos = incluidas(pasta)
        grafo[pasta] = set(usos)
        for usada in sorted(usos):
            if usada not in usa:
                erros.append("%s includes %s, which its vex_pasta line does not name (%s)" %
                             (pasta, usada, ", ".join(usos[usada][:3])))
        for usada in usa:
            if usada not in usos:
                erros.append("%s names %s but includes nothing of it" % (pasta, usada))
    achado = circulo(grafo)
    if achado:
        erros.append("the folders include each other in a circle: " + " -> ".join(achado))
    readme = os.path.join(RAIZ, "README.md")
    texto = open(readme, encoding="utf-8").read()
    esperado = readme_com(texto, pastas)
    if esperado is None:
        erros.append("README.md has no layout table between its camadas markers")
    elif esperado != texto:
        erros.append("README.md's layout table differs from CMakeLists.txt (tools/camadas.py --readme rewrites it)")
    for erro in erros:
        print("camadas: " + erro, file=sys.stderr)
    return 1 if erros else 0


def main():
    opcao = sys.argv[1] if len(sys.argv) > 1 else "--verificar"
    if opcao == "--verificar":
        return verificar()
    if opcao == "--readme":
        readme = os.path.join(RAIZ, "README.md")
        texto = open(readme, encoding="utf-8").read()
        novo = readme_com(texto, declaradas())
        if novo is None:
            print("camadas: README.md has no camadas markers", file=sys.stderr)
            return 1
        if novo != texto:
            open(readme, "w", encoding="utf-8").write(novo)
        return 0
    if opcao == "--grafo":
        print("digraph pastas {")
        print("  rankdir=BT;")
        for pasta, camada, usa in declaradas():
            for usada in usa:
                print('  "%s" -> "%s";' % (pasta, usada))
        print("}")
        return 0
    print(__doc__, file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main())
