# Release builds optimise at -O2 rather than CMake's default -O3: -O3 takes about a quarter
# longer to compile and its extra inlining and unrolling buys nothing measurable here (a frame's
# cost is in the rasteriser, a message's in the kernel).
if(CMAKE_CXX_FLAGS_RELEASE STREQUAL "-O3 -DNDEBUG")
  set(CMAKE_CXX_FLAGS_RELEASE "-O2 -DNDEBUG" CACHE STRING "Flags for Release builds" FORCE)
endif()

# Compile options for our own targets. Debian's headers are included as system headers (imported
# targets), so their own declarations raise no warnings. Warnings are errors only where someone
# can fix them: CI and the developer scripts turn KELTO_WERROR on, while a plain configure leaves
# it off, because an optimiser's warning about a library's inlined code (a newer compiler, a
# different build type) must not stop a user's build.
add_library(kelto_options INTERFACE)
target_compile_options(kelto_options INTERFACE -Wall -Wextra -Wpedantic
  $<$<BOOL:${KELTO_WERROR}>:-Werror>)
# GCC 12 at -O2/-O3 takes `"text" + std::string(...)` for an overlapping copy (-Wrestrict) and
# `std::string("long text") + "text"` for a copy past the end of a string (-Warray-bounds,
# -Wstringop-overflow), all inside the standard library's inlined string code: known false
# positives of that release, not ours to fix, and new code meets them every few days, so those
# three warnings are off for GCC 12. The clang build keeps them on, and its AddressSanitizer run
# catches real out-of-bounds accesses.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_GREATER_EQUAL 12
   AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  target_compile_options(kelto_options INTERFACE -Wno-restrict -Wno-array-bounds
    -Wno-stringop-overflow)
endif()
target_compile_definitions(kelto_options INTERFACE GLM_ENABLE_EXPERIMENTAL GLM_FORCE_XYZW_ONLY
  KELTO_VERSION="${PROJECT_VERSION}")

# lld links a sanitizer test binary in about a third of the time the default linker takes, and
# the suite links some fifty binaries; where it is installed, every binary links with it.
find_program(KELTO_LLD NAMES ld.lld ld.lld-14)
if(KELTO_LLD)
  target_link_options(kelto_options INTERFACE -fuse-ld=lld)
endif()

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
  # Every library above the engine reuses its precompiled header (src/platform/engine).
  if(NOT name STREQUAL "kelto_engine")
    target_precompile_headers(${name} REUSE_FROM kelto_engine_pch)
  endif()
  # The module graph check (KeltoModuleGraph.cmake) reads every module's links and includes.
  set_property(GLOBAL APPEND PROPERTY KELTO_MODULES ${name})
  if(KELTO_BATCH_SOURCES)
    # At the end of the folder's CMakeLists.txt, when every source property there is set (a
    # deferred call reads its arguments when it runs, so the name is written into its code).
    cmake_language(EVAL CODE "cmake_language(DEFER CALL _kelto_batch_sources ${name})")
  endif()
endfunction()

# A library's sources compile in batches of eight (KELTO_BATCH_SOURCES): each batch is a
# generated source that includes eight of them, so the headers they share are parsed once, which
# takes about 40% off a full build of the libraries. Names in one source's anonymous namespace
# must then not repeat in another source of the same library. A source with compile definitions
# or options of its own, or marked KELTO_COMPILE_ALONE, compiles by itself.
function(_kelto_batch_sources name)
  get_target_property(sources ${name} SOURCES)
  set(batch "")
  set(batches "")
  set(alone_properties COMPILE_DEFINITIONS COMPILE_OPTIONS KELTO_COMPILE_ALONE)
  foreach(source ${sources})
    set(alone FALSE)
    foreach(property ${alone_properties})
      get_source_file_property(value ${source} ${property})
      if(value)
        set(alone TRUE)
      endif()
    endforeach()
    if(alone OR NOT source MATCHES "\\.cpp$")
      continue()
    endif()
    get_filename_component(path ${source} ABSOLUTE)
    list(APPEND batch ${path})
    list(LENGTH batch size)
    list(LENGTH batches count)
    if(size EQUAL 8)
      _kelto_write_batch(${name} ${count} "${batch}" file)
      list(APPEND batches ${file})
      set(batch "")
    endif()
  endforeach()
  if(batch)
    list(LENGTH batches count)
    _kelto_write_batch(${name} ${count} "${batch}" file)
    list(APPEND batches ${file})
  endif()
  target_sources(${name} PRIVATE ${batches})
endfunction()

# Writes batch number `index` of library `name` (only when its text changes, so an unchanged
# batch does not rebuild), marks its sources as compiled there and returns its path in `out`.
function(_kelto_write_batch name index batch out)
  set(text "// Generated by cmake/KeltoOptions.cmake: sources of ${name} compiled together.\n")
  foreach(path ${batch})
    string(APPEND text "#include \"${path}\"\n")
  endforeach()
  set(file ${CMAKE_CURRENT_BINARY_DIR}/batches/${name}_${index}.cpp)
  file(CONFIGURE OUTPUT ${file} CONTENT "${text}" @ONLY)
  set_source_files_properties(${batch} PROPERTIES HEADER_FILE_ONLY ON)
  set(${out} ${file} PARENT_SCOPE)
endfunction()
