# The 32-bit Windows build (cmake/mingw-i686.cmake): ICU static from
# QORA_ICU_DIR (cmake/icu-win32.sh), nlohmann_json from its headers alone,
# GoogleTest from its sources, and every program linked statically so that it
# needs only the system's DLLs.
set(QORA_ICU_DIR ${PROJECT_BINARY_DIR}/icu/install CACHE PATH "ICU built for Windows")
add_library(ICU::data STATIC IMPORTED)
set_target_properties(ICU::data PROPERTIES IMPORTED_LOCATION ${QORA_ICU_DIR}/lib/libsicudt.a)
add_library(ICU::uc STATIC IMPORTED)
set_target_properties(ICU::uc PROPERTIES IMPORTED_LOCATION ${QORA_ICU_DIR}/lib/libsicuuc.a
  INTERFACE_INCLUDE_DIRECTORIES ${QORA_ICU_DIR}/include
  INTERFACE_COMPILE_DEFINITIONS U_STATIC_IMPLEMENTATION
  INTERFACE_LINK_LIBRARIES "ICU::data;advapi32")
add_library(ICU::i18n STATIC IMPORTED)
set_target_properties(ICU::i18n PROPERTIES IMPORTED_LOCATION ${QORA_ICU_DIR}/lib/libsicuin.a
  INTERFACE_LINK_LIBRARIES ICU::uc)

# The package's own configuration would add the host's /usr/include.
file(MAKE_DIRECTORY ${PROJECT_BINARY_DIR}/json-include)
file(CREATE_LINK /usr/include/nlohmann ${PROJECT_BINARY_DIR}/json-include/nlohmann SYMBOLIC)
add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED)
set_target_properties(nlohmann_json::nlohmann_json PROPERTIES
  INTERFACE_INCLUDE_DIRECTORIES ${PROJECT_BINARY_DIR}/json-include)

add_link_options(-static)
# Programs find the DLL beside them.
set(CMAKE_RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR})
set(CMAKE_CROSSCOMPILING_EMULATOR ${PROJECT_SOURCE_DIR}/cmake/wine-run.sh)

if(QORA_TESTS)
  set(BUILD_GMOCK OFF CACHE BOOL "")
  set(INSTALL_GTEST OFF CACHE BOOL "")
  set(gtest_disable_pthreads OFF CACHE BOOL "")
  add_subdirectory(/usr/src/googletest ${PROJECT_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
endif()

# The module definition from the export table: every built call under its
# decorated name and its plain name.
function(qora_windows_library target)
  set(def ${PROJECT_BINARY_DIR}/qoraio32.def)
  qora_write_module_definition(${PROJECT_SOURCE_DIR}/api/qoraexports.def ${def})
  target_sources(${target} PRIVATE ${def})
  set_target_properties(${target} PROPERTIES PREFIX "")
  target_link_options(${target} PRIVATE -Wl,--no-undefined)
  # The DLL with its import library, module definition and header.
  set(dist ${PROJECT_BINARY_DIR}/dist)
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -E make_directory ${dist}
    COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:${target}> $<TARGET_LINKER_FILE:${target}>
            ${def} ${PROJECT_SOURCE_DIR}/api/qoraio32.h ${dist})
endfunction()
