#!/usr/bin/env bash
# Builds the Windows program's libraries (zlib, OpenSSL, curl, libzip, cJSON, Dear ImGui)
# as static i686 archives from Debian's own source packages, into a cache outside the
# repository keyed by their versions, so that only the first build on a machine pays for
# it. Prints the prefix that holds them (include/, lib/, lib/pkgconfig/) on stdout.
#
# Needs the mingw-w64 toolchain, dpkg-dev and deb-src entries (./dev arranges all three).
#   VEX_WIN32_CACHE   the cache folder (default ${XDG_CACHE_HOME:-$HOME/.cache}/vexdiagnose-win32)
#   VEX_NUCLEOS       parallel jobs (default: all cores)
set -euo pipefail

AQUI=$(cd "$(dirname "$0")" && pwd)
RAIZ=$(dirname "$AQUI")
TOOLCHAIN="$RAIZ/cmake/mingw-i686.cmake"
CACHE=${VEX_WIN32_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/vexdiagnose-win32}
NUCLEOS=${VEX_NUCLEOS:-$(nproc 2>/dev/null || echo 2)}
FONTES=(zlib openssl curl libzip cjson imgui)
HOST=i686-w64-mingw32
CC_WIN="$HOST-gcc-posix"
CXX_WIN="$HOST-g++-posix"

aviso() { echo "dependencias-win32: $*" >&2; }

# The versions apt-get source would fetch (the highest of the main archive, its updates
# and the security updates: those the native build links), read from the names of their
# .dsc files.
URIS=$(apt-get source --print-uris -qq "${FONTES[@]}" 2>/dev/null) || true
versao_fonte() {
  sed -n "s|.*/$1_\([^/']*\)\.dsc'.*|\1|p" <<<"$URIS" | head -n1 | sed 's/%2b/+/gI; s/%7e/~/gI'
}

VERSOES=""
for f in "${FONTES[@]}"; do
  v=$(versao_fonte "$f")
  if [ -z "$v" ]; then
    aviso "no source package for $f (are deb-src entries configured and apt-get update run?)"
    exit 1
  fi
  VERSOES+="$f $v"$'\n'
done
VERSOES+="compiler $("$CXX_WIN" -dumpfullversion)"$'\n'
# The recipe is part of the key too: a changed recipe builds anew.
CHAVE=$( (printf '%s' "$VERSOES"; cat "$0" "$TOOLCHAIN") | sha256sum | cut -c1-16)
DESTINO="$CACHE/$CHAVE"
PREFIXO="$DESTINO/prefixo"

mkdir -p "$CACHE"
exec 9>"$CACHE/$CHAVE.lock"
flock 9  # a second build of the same key waits for the first and reuses it

# Each library's version as built, in every build's output.
contar_versoes() {
  while read -r nome versao resto; do
    aviso "  $nome $versao${resto:+ $resto}"
  done <"$DESTINO/versoes-construidas.txt"
}

if [ -e "$DESTINO/pronto" ]; then
  aviso "the Windows libraries (from the cache $DESTINO):"
  contar_versoes
  echo "$PREFIXO"
  exit 0
fi

# Half a build (an interrupted run) is thrown away.
rm -rf "$DESTINO"
mkdir -p "$DESTINO/obra" "$PREFIXO/include" "$PREFIXO/lib/pkgconfig"
printf '%s' "$VERSOES" >"$DESTINO/versoes.txt"
REGISTRO="$DESTINO/construcao.log"
aviso "building the Windows libraries into $DESTINO (log: $REGISTRO)"
inicio=$(date +%s)

passo() {  # name, command...
  local nome=$1; shift
  aviso "  $nome"
  if ! "$@" >>"$REGISTRO" 2>&1; then
    aviso "failed: $nome; the last lines of $REGISTRO:"
    tail -n 30 "$REGISTRO" >&2
    exit 1
  fi
}

# Fetches one library's source into the current folder and records what was taken. The
# mirror may list a security update whose Debian files it does not serve (a 404 for its
# .dsc): then the newest version it serves whole is taken, unless the update's upstream
# tarball is served and newer than that one's, which is then built as released upstream
# (checked against the checksum of the signed index; the fixes of such an update are the
# upstream release's).
buscar_fonte() {  # name, version (as in the .dsc's name, without the epoch)
  local nome=$1 v anterior="" versoes versao
  versoes=$(apt-cache showsrc "$nome" | sed -n 's/^Version: //p' | sort -u)
  versao=$(grep -E "^([0-9]+:)?$(sed 's/[.+~]/\\&/g' <<<"$2")\$" <<<"$versoes" | head -n1)
  [ -n "$versao" ] || versao=$2
  if apt-get source -qq "$nome=$versao" >>"$REGISTRO" 2>&1; then
    echo "$nome $versao" >>"$DESTINO/versoes-construidas.txt"
    return 0
  fi
  rm -rf ./"$nome"[-_]*
  for v in $(while read -r x; do dpkg --compare-versions "$x" lt "$versao" && echo "$x"; done <<<"$versoes" |
             sort -V -r); do
    if apt-get source -qq "$nome=$v" >>"$REGISTRO" 2>&1; then anterior=$v; break; fi
    rm -rf ./"$nome"[-_]*
  done
  local upstream=${versao#*:}; upstream=${upstream%-*}
  local upstream_anterior=${anterior#*:}; upstream_anterior=${upstream_anterior%-*}
  if [ -z "$anterior" ] || dpkg --compare-versions "$upstream" gt "$upstream_anterior"; then
    local linha uri arquivo soma
    linha=$(apt-get source --print-uris -qq "$nome=$versao" 2>/dev/null | grep -E "\.orig\.tar\.[a-z0-9]+' " | head -n1)
    uri=$(sed "s/^'\([^']*\)'.*/\1/" <<<"$linha")
    arquivo=$(awk '{ print $2 }' <<<"$linha")
    soma=$(sed -n 's/.*SHA256:\([0-9a-f]*\).*/\1/p' <<<"$linha")
    if [ -n "$uri" ] && curl -fsS -o "$arquivo" "$uri" >>"$REGISTRO" 2>&1 &&
       [ "$(sha256sum "$arquivo" | cut -d' ' -f1)" = "$soma" ]; then
      [ -n "$anterior" ] && rm -rf ./"$nome"[-_]*/
      mkdir -p "$nome-$upstream" && tar -xf "$arquivo" -C "$nome-$upstream" --strip-components=1
      echo "$nome $upstream (its upstream release: the mirror does not serve the Debian files of $versao)" \
        >>"$DESTINO/versoes-construidas.txt"
      return 0
    fi
  fi
  if [ -n "$anterior" ]; then
    echo "$nome $anterior (the mirror does not serve the source of $versao)" >>"$DESTINO/versoes-construidas.txt"
    return 0
  fi
  echo "no source of $nome could be fetched"
  return 1
}

cd "$DESTINO/obra"
for f in "${FONTES[@]}"; do
  passo "source of $f" buscar_fonte "$f" "$(sed -n "s/^$f //p" "$DESTINO/versoes.txt")"
done
pasta_de() { find . -maxdepth 1 -type d -name "$1-*" | head -n1; }

construir_zlib() {
  cd "$(pasta_de zlib)"
  CHOST=$HOST CC=$CC_WIN ./configure --static --prefix="$PREFIXO"
  make -j"$NUCLEOS" libz.a
  make install
}

construir_openssl() {
  cd "$(pasta_de openssl)"
  # Debian's patch forces ELF relocations into the x86 assembly, which the PE
  # assembler rejects (an upstream release has none).
  if [ -f debian/patches/pic.patch ]; then patch -R -p1 <debian/patches/pic.patch; fi
  ./Configure mingw no-shared no-tests --cross-compile-prefix=$HOST- \
    --prefix="$PREFIXO" --libdir=lib
  make -j"$NUCLEOS" build_libs
  make install_dev
}

cmake_win() {  # source folder, options...
  local fonte=$1; shift
  cmake -S "$fonte" -B "$fonte/obra-win32" -DCMAKE_TOOLCHAIN_FILE="$TOOLCHAIN" \
    -DVEX_WIN32_PREFIXO="$PREFIXO" -DCMAKE_INSTALL_PREFIX="$PREFIXO" \
    -DCMAKE_BUILD_TYPE=Release -DBUILD_SHARED_LIBS=OFF "$@"
  cmake --build "$fonte/obra-win32" -j"$NUCLEOS"
  cmake --install "$fonte/obra-win32"
}

construir_curl() {
  # The configuration file and the CA paths of the build machine mean nothing on a
  # PDV: nothing is loaded or looked for by default, the program hands its own anchors.
  cmake_win "$(pasta_de curl)" -DBUILD_CURL_EXE=OFF -DBUILD_TESTING=OFF \
    -DCURL_USE_OPENSSL=ON -DOPENSSL_ROOT_DIR="$PREFIXO" -DOPENSSL_USE_STATIC_LIBS=ON \
    -DZLIB_ROOT="$PREFIXO" -DCURL_ZLIB=ON -DCURL_USE_LIBSSH2=OFF -DCURL_USE_LIBPSL=OFF \
    -DUSE_LIBIDN2=OFF -DHTTP_ONLY=ON -DCURL_DISABLE_LDAP=ON -DENABLE_UNIX_SOCKETS=OFF \
    -DCURL_DISABLE_OPENSSL_AUTO_LOAD_CONFIG=ON -DCURL_CA_BUNDLE=none -DCURL_CA_PATH=none
  # Its pkg-config file names OpenSSL and zlib by their archive paths, which a consumer
  # puts before its own objects; as -l entries they stay after -lcurl.
  sed -i "s|$PREFIXO/lib/lib\([A-Za-z0-9_]*\)\.a|-l\1|g" "$PREFIXO/lib/pkgconfig/libcurl.pc"
}

construir_libzip() {
  cmake_win "$(pasta_de libzip)" -DZLIB_ROOT="$PREFIXO" -DENABLE_BZIP2=OFF -DENABLE_LZMA=OFF \
    -DENABLE_COMMONCRYPTO=OFF -DENABLE_GNUTLS=OFF -DENABLE_MBEDTLS=OFF -DENABLE_OPENSSL=OFF \
    -DENABLE_WINDOWS_CRYPTO=ON -DBUILD_TOOLS=OFF -DBUILD_REGRESS=OFF -DBUILD_EXAMPLES=OFF \
    -DBUILD_DOC=OFF
}

escrever_pc() {  # name, version, Cflags, Libs
  cat >"$PREFIXO/lib/pkgconfig/$1.pc" <<EOF
prefix=$PREFIXO
includedir=\${prefix}/include
libdir=\${prefix}/lib

Name: $1
Description: $1 (static, i686 Windows)
Version: $2
Cflags: $3
Libs: $4
EOF
}

construir_cjson() {
  cd "$(pasta_de cjson)"
  $CC_WIN -O2 -DCJSON_HIDE_SYMBOLS -c cJSON.c -o cJSON.o
  $HOST-ar rcs "$PREFIXO/lib/libcjson.a" cJSON.o
  mkdir -p "$PREFIXO/include/cjson"
  cp cJSON.h "$PREFIXO/include/cjson/"
  escrever_pc libcjson "$(sed -n 's/^cjson \(.*\)/\1/p' "$DESTINO/versoes.txt")" \
    "-I\${includedir} -I\${includedir}/cjson -DCJSON_HIDE_SYMBOLS" "-L\${libdir} -lcjson"
}

construir_imgui() {
  cd "$(pasta_de imgui)"
  local objetos=()
  # A PDV has no game pad: the Win32 backend is built without XInput, which it would load
  # at start and free at shutdown while the library's own thread may still use it.
  for f in imgui.cpp imgui_demo.cpp imgui_draw.cpp imgui_tables.cpp imgui_widgets.cpp \
           backends/imgui_impl_win32.cpp backends/imgui_impl_dx9.cpp; do
    $CXX_WIN -O2 -DIMGUI_IMPL_WIN32_DISABLE_GAMEPAD -I. -c "$f" -o "$(basename "$f" .cpp).o"
    objetos+=("$(basename "$f" .cpp).o")
  done
  $HOST-ar rcs "$PREFIXO/lib/libimgui.a" "${objetos[@]}"
  mkdir -p "$PREFIXO/include/imgui"
  cp imgui.h imconfig.h imgui_internal.h imstb_*.h backends/imgui_impl_win32.h \
     backends/imgui_impl_dx9.h "$PREFIXO/include/imgui/"
  escrever_pc imgui "$(sed -n 's/^imgui \(.*\)/\1/p' "$DESTINO/versoes.txt")" \
    "-I\${includedir}/imgui" "-L\${libdir} -limgui -ld3d9 -lgdi32 -ldwmapi -limm32"
}

# Each library builds in a shell of its own that stops at its first failing command.
export HOST CC_WIN CXX_WIN PREFIXO DESTINO TOOLCHAIN NUCLEOS
export -f pasta_de cmake_win escrever_pc
for f in zlib openssl curl libzip cjson imgui; do
  export -f "construir_$f"
  passo "$f" bash -euxo pipefail -c "cd '$DESTINO/obra' && construir_$f"
done

rm -rf "$DESTINO/obra"
touch "$DESTINO/pronto"
aviso "done in $(( $(date +%s) - inicio )) s:"
contar_versoes
echo "$PREFIXO"
