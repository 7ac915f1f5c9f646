# Cross-building the 32-bit Windows program with Debian's mingw-w64 toolchain. The posix
# thread model is the one with std::thread.
#   cmake -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-i686.cmake -DVEX_WIN32_PREFIXO=<dependencies> ...
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(CMAKE_C_COMPILER i686-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER i686-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER i686-w64-mingw32-windres)

# The static dependencies (tools/dependencias-win32.sh) live in one prefix; nothing of the
# build machine may be picked up in their place.
set(VEX_WIN32_PREFIXO "" CACHE PATH "prefix of the Windows dependencies")
set(CMAKE_TRY_COMPILE_PLATFORM_VARIABLES VEX_WIN32_PREFIXO)
set(CMAKE_FIND_ROOT_PATH /usr/i686-w64-mingw32 ${VEX_WIN32_PREFIXO})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
if(VEX_WIN32_PREFIXO)
  # pkg-config answers from the prefix alone, with what static linking needs.
  set(ENV{PKG_CONFIG_LIBDIR} "${VEX_WIN32_PREFIXO}/lib/pkgconfig")
  set(ENV{PKG_CONFIG_PATH} "")
  set(PKG_CONFIG_ARGN --static)
endif()

# The libraries are static archives: their headers must not ask for DLL imports.
set(CMAKE_C_FLAGS_INIT "-DCURL_STATICLIB -DZIP_STATIC -DCJSON_HIDE_SYMBOLS")
set(CMAKE_CXX_FLAGS_INIT "-DCURL_STATICLIB -DZIP_STATIC -DCJSON_HIDE_SYMBOLS")
# One file to copy to a PDV: no run-time DLL beside it.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
