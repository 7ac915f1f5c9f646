# System libraries of each subsystem. Each block only runs when its subsystem has
# sources, so a folder can grow its needs here without touching the others.
find_package(PkgConfig REQUIRED)

if(TARGET vex_settings)
  pkg_check_modules(CJSON REQUIRED IMPORTED_TARGET libcjson)
  target_link_libraries(vex_settings PUBLIC PkgConfig::CJSON)
endif()

if(TARGET vex_web)
  pkg_check_modules(CURL REQUIRED IMPORTED_TARGET libcurl)
  if(NOT TARGET PkgConfig::CJSON)
    pkg_check_modules(CJSON REQUIRED IMPORTED_TARGET libcjson)
  endif()
  target_link_libraries(vex_web PUBLIC PkgConfig::CURL PkgConfig::CJSON)
endif()

if(TARGET vex_log)
  if(NOT TARGET PkgConfig::CJSON)
    pkg_check_modules(CJSON REQUIRED IMPORTED_TARGET libcjson)
  endif()
  target_link_libraries(vex_log PUBLIC PkgConfig::CJSON)
endif()

if(TARGET vex_bundle)
  pkg_check_modules(LIBZIP REQUIRED IMPORTED_TARGET libzip)
  target_link_libraries(vex_bundle PUBLIC PkgConfig::LIBZIP)
endif()
