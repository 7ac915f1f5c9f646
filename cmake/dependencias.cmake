# System libraries of each folder's library. Each block only runs when the folder has
# its library, so a folder can grow its needs here without touching the others.
find_package(PkgConfig REQUIRED)

if(TARGET vex_log)
  # The text of a JSON member (log/json).
  pkg_check_modules(CJSON REQUIRED IMPORTED_TARGET libcjson)
  target_link_libraries(vex_log PUBLIC PkgConfig::CJSON)
endif()

if(TARGET vex_settings)
  if(NOT TARGET PkgConfig::CJSON)
    pkg_check_modules(CJSON REQUIRED IMPORTED_TARGET libcjson)
  endif()
  target_link_libraries(vex_settings PUBLIC PkgConfig::CJSON)
endif()

if(TARGET vex_web)
  pkg_check_modules(CURL REQUIRED IMPORTED_TARGET libcurl)
  if(NOT TARGET PkgConfig::CJSON)
    pkg_check_modules(CJSON REQUIRED IMPORTED_TARGET libcjson)
  endif()
  # OpenSSL itself: the server certificate as received, and the client key's checks.
  pkg_check_modules(OPENSSL REQUIRED IMPORTED_TARGET openssl)
  target_link_libraries(vex_web PUBLIC PkgConfig::CURL PkgConfig::CJSON PkgConfig::OPENSSL)
endif()

if(TARGET vex_relato)
  if(NOT TARGET PkgConfig::CJSON)
    pkg_check_modules(CJSON REQUIRED IMPORTED_TARGET libcjson)
  endif()
  # The portal's answer to the arrival query.
  target_link_libraries(vex_relato PUBLIC PkgConfig::CJSON)
endif()

if(TARGET vex_bundle)
  pkg_check_modules(LIBZIP REQUIRED IMPORTED_TARGET libzip)
  # zlib itself: the bundle deflates its entries in blocks on several threads and
  # hands the zip library data already deflated.
  pkg_check_modules(ZLIB REQUIRED IMPORTED_TARGET zlib)
  target_link_libraries(vex_bundle PUBLIC PkgConfig::LIBZIP PkgConfig::ZLIB)
endif()

# The window. Dear ImGui from Debian's static library; on POSIX its GLFW and OpenGL 3
# backends are compiled from the sources that Debian ships beside the documentation.
pkg_check_modules(IMGUI REQUIRED imgui)
add_library(vex_imgui INTERFACE)
target_include_directories(vex_imgui SYSTEM INTERFACE ${IMGUI_INCLUDE_DIRS})
target_link_libraries(vex_imgui INTERFACE ${IMGUI_STATIC_LDFLAGS})
if(VEX_PLATAFORMA STREQUAL posix)
  pkg_check_modules(GLFW REQUIRED IMPORTED_TARGET glfw3)
  find_package(OpenGL REQUIRED)
  pkg_get_variable(IMGUI_INCLUDEDIR imgui includedir)
  pkg_get_variable(IMGUI_PREFIXO imgui prefix)
  set(VEX_IMGUI_BACKENDS ${IMGUI_PREFIXO}/share/doc/libimgui-dev/examples/backends)
  add_library(vex_imgui_backends OBJECT
    ${VEX_IMGUI_BACKENDS}/imgui_impl_glfw.cpp ${VEX_IMGUI_BACKENDS}/imgui_impl_opengl3.cpp)
  target_include_directories(vex_imgui_backends SYSTEM PUBLIC ${IMGUI_INCLUDEDIR}/backends)
  target_compile_options(vex_imgui_backends PRIVATE -w)
  if(VEX_SANITIZE)
    # The OpenGL loader of this release fills its 54 entry points through an array
    # declared with 53 (inside the same union): the write stays in bounds of the
    # storage, but the bounds check stops the program at start.
    target_compile_options(vex_imgui_backends PRIVATE -fno-sanitize=bounds)
  endif()
  target_link_libraries(vex_imgui_backends PUBLIC vex_imgui PkgConfig::GLFW OpenGL::GL ${CMAKE_DL_LIBS})
  target_link_libraries(vex_platform PUBLIC vex_imgui_backends)
endif()
if(TARGET vex_ui)
  target_link_libraries(vex_ui PUBLIC vex_imgui)
endif()

if(WIN32)
  # The registry (advapi32), Winsock 2.2 (ws2_32) and the window: Dear ImGui's archive
  # from the Windows libraries holds its Win32 and Direct3D 9 backends.
  target_link_libraries(vex_platform PUBLIC advapi32 ws2_32 vex_imgui)
endif()

if(TARGET vex_suporte)
  if(NOT TARGET PkgConfig::LIBZIP)
    pkg_check_modules(LIBZIP REQUIRED IMPORTED_TARGET libzip)
  endif()
  if(NOT TARGET PkgConfig::CJSON)
    pkg_check_modules(CJSON REQUIRED IMPORTED_TARGET libcjson)
  endif()
  # zlib inflates the entries of a zip cut short, which the zip library can't open.
  if(NOT TARGET PkgConfig::ZLIB)
    pkg_check_modules(ZLIB REQUIRED IMPORTED_TARGET zlib)
  endif()
  target_link_libraries(vex_suporte PUBLIC PkgConfig::LIBZIP PkgConfig::CJSON PkgConfig::ZLIB)
endif()
