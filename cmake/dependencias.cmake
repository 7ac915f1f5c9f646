# System libraries of each subsystem. Each block only runs when its subsystem has
# sources, so a folder can grow its needs here without touching the others.
find_package(PkgConfig REQUIRED)

if(TARGET vex_settings)
  pkg_check_modules(CJSON REQUIRED IMPORTED_TARGET libcjson)
  target_link_libraries(vex_settings PUBLIC PkgConfig::CJSON)
endif()
