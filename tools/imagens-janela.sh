#!/usr/bin/env bash
# Remakes the README's pictures of the window after a failed run, docs/janela-*.png,
# from the window tests' own screenshots: a run with a wrong key passphrase and one
# through an intercepting proxy (the update service's certificate from another CA).
# The native program on an Xvfb screen; needs what ./dev build installs.
set -euo pipefail
cd "$(dirname "$0")/.."
RAIZ=$(pwd)
./dev build

# The portal stand-in listens on 443 (see ./dev test).
com_portas_baixas() {
  if [ "$(id -u)" -eq 0 ]; then "$@"; else unshare -rn sh -c 'ip link set lo up && exec "$@"' sh "$@"; fi
}

(cd tests/integration &&
  VEXDIAGNOSE_BIN="$RAIZ/build/vexdiagnose" VEXDIAGNOSE_BUILD="$RAIZ/build" PYTHONDONTWRITEBYTECODE=1 \
    com_portas_baixas python3 -m unittest -v test_janela.TesteCausasNaJanela)
cp build/janela/causa_senha_errada-janela.png docs/janela-senha-errada.png
cp build/janela/causa_proxy-janela.png docs/janela-proxy.png
echo "imagens-janela: docs/janela-senha-errada.png and docs/janela-proxy.png remade"
