# Compile options for our own targets. Debian's headers are included as system headers (imported
# targets), so their own declarations raise no warnings. Warnings are errors only where someone
# can fix them: CI and the developer scripts turn KELTO_WERROR on, while a plain configure leaves
# it off, because an optimiser's warning about a library's inlined code (a newer compiler, a
# different build type) must not stop a user's build.
add_library(kelto_options INTERFACE)
target_compile_options(kelto_options INTERFACE -Wall -Wextra -Wpedantic
  $<$<BOOL:${KELTO_WERROR}>:-Werror>)
# GCC 12 at -O2/-O3 takes `"text" + std::string(...)` for an overlapping copy inside the standard
# library's inlined string code (-Wrestrict, a known false positive of that release); it is not
# ours to fix and new code meets it every few days, so that one warning is off for GCC 12.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_GREATER_EQUAL 12
   AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  target_compile_options(kelto_options INTERFACE -Wno-restrict)
endif()
target_compile_definitions(kelto_options INTERFACE GLM_ENABLE_EXPERIMENTAL GLM_FORCE_XYZW_ONLY
  KELTO_VERSION="${PROJECT_VERSION}")

if(KELTO_SANITIZE)
  set(kelto_sanitize_flags -fsanitize=address,undefined -fno-sanitize-recover=undefined
    -fno-omit-frame-pointer)
  target_compile_options(kelto_options INTERFACE ${kelto_sanitize_flags})
  target_link_options(kelto_options INTERFACE ${kelto_sanitize_flags})
endif()

# kelto_module(NAME SOURCES... DEPS...): one static library per platform module or game folder.
function(kelto_module name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS;PRIVATE_DEPS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${name} PUBLIC kelto_options ${ARG_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
  # The module graph check (KeltoModuleGraph.cmake) reads every module's links and includes.
  set_property(GLOBAL APPEND PROPERTY KELTO_MODULES ${name})
endfunction()
