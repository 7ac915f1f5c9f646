# The Windows programs' resources (version, manifest, icon) and their large address
# space. The version's numbers come from src/log/versao.h, read at configure time: an
# edit of it configures again.
set(VEX_ARQUIVO_VERSAO ${CMAKE_SOURCE_DIR}/src/log/versao.h)
set_property(DIRECTORY ${CMAKE_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${VEX_ARQUIVO_VERSAO})
file(STRINGS ${VEX_ARQUIVO_VERSAO} vex_linha_versao REGEX "VERSAO_VEXDIAGNOSE")
if(NOT vex_linha_versao MATCHES "\"([0-9]+)\\.([0-9]+)\\.([0-9]+)\\.([0-9]+)\"")
  message(FATAL_ERROR "no version of four numbers in ${VEX_ARQUIVO_VERSAO}: ${vex_linha_versao}")
endif()
set(VEX_VERSAO "${CMAKE_MATCH_1}.${CMAKE_MATCH_2}.${CMAKE_MATCH_3}.${CMAKE_MATCH_4}")
set(VEX_VERSAO_VIRGULAS "${CMAKE_MATCH_1},${CMAKE_MATCH_2},${CMAKE_MATCH_3},${CMAKE_MATCH_4}")

# The icon is drawn at build time (tools/icone.sh), once for both programs.
set(VEX_ICONE ${CMAKE_BINARY_DIR}/recursos/vexdiagnose.ico)
add_custom_command(OUTPUT ${VEX_ICONE}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/recursos
  COMMAND bash ${CMAKE_SOURCE_DIR}/tools/icone.sh ${VEX_ICONE}
  DEPENDS ${CMAKE_SOURCE_DIR}/tools/icone.sh
  COMMENT "Drawing the programs' icon"
  VERBATIM)
add_custom_target(vex_icone DEPENDS ${VEX_ICONE})

# alvo: the program's target; descricao: what the file's properties call it.
function(vex_recursos_windows alvo descricao)
  set(VEX_NOME ${alvo})
  set(VEX_DESCRICAO "${descricao}")
  set(pasta ${CMAKE_SOURCE_DIR}/src/platform/win32/recursos)
  set(VEX_MANIFESTO ${CMAKE_BINARY_DIR}/recursos/${alvo}.manifest)
  configure_file(${pasta}/programa.manifest.in ${VEX_MANIFESTO} @ONLY)
  set(rc ${CMAKE_BINARY_DIR}/recursos/${alvo}.rc)
  configure_file(${pasta}/programa.rc.in ${rc} @ONLY)
  # The files the resource script names: a new icon or manifest compiles it again.
  set_source_files_properties(${rc} PROPERTIES OBJECT_DEPENDS "${VEX_ICONE};${VEX_MANIFESTO}")
  target_sources(${alvo} PRIVATE ${rc})
  add_dependencies(${alvo} vex_icone)
  # A 32-bit process on 64-bit Windows then has 4 GB instead of 2.
  target_link_options(${alvo} PRIVATE -Wl,--large-address-aware)
endfunction()
