# cmake -DBUILD_DIR=DIR -P cmake/ParseUnbuilt.cmake
# Writes DIR/parse-only/build.ninja, which runs the compiler of DIR with -fsyntax-only on every
# translation unit of DIR's compile database whose object file DIR has not built. The sanitizer
# build compiles only what its tests run; this lets its compiler still check every other source
# (the applications' mains, benchmarks, end-to-end and window tests) for a fraction of the cost of
# compiling and linking them. Run the result with `ninja -C DIR/parse-only`.
if(NOT BUILD_DIR)
  message(FATAL_ERROR "ParseUnbuilt.cmake: give -DBUILD_DIR=<build directory>")
endif()
file(READ ${BUILD_DIR}/compile_commands.json database)
string(JSON count LENGTH "${database}")

# Ninja reads `$` as the start of a variable, and a space or colon in a path as a separator.
function(ninja_escape_path out path)
  string(REPLACE "$" "$$" path "${path}")
  string(REPLACE " " "$ " path "${path}")
  string(REPLACE ":" "$:" path "${path}")
  set(${out} "${path}" PARENT_SCOPE)
endfunction()

set(ninja "rule parse\n  command = cd $dir && $command && touch $out\n  description = Parsing $in\n\n")
set(parsed 0)
if(count GREATER 0)
  math(EXPR last "${count} - 1")
  foreach(index RANGE ${last})
    string(JSON directory GET "${database}" ${index} directory)
    string(JSON command GET "${database}" ${index} command)
    string(JSON source GET "${database}" ${index} file)
    if(NOT command MATCHES " -o ([^ ]+) ")
      continue()
    endif()
    set(object ${CMAKE_MATCH_1})
    if(EXISTS ${directory}/${object})
      continue()
    endif()
    string(REPLACE " -o ${object} " " -fsyntax-only " command "${command}")
    string(REPLACE "$" "$$" command "${command}")
    ninja_escape_path(source_path "${source}")
    string(APPEND ninja "build parsed-${index}.stamp: parse ${source_path}\n"
      "  dir = ${directory}\n  command = ${command}\n")
    math(EXPR parsed "${parsed} + 1")
  endforeach()
endif()
if(parsed EQUAL 0)
  # Ninja needs something to do; an empty plan is a success with nothing to parse.
  string(APPEND ninja "build nothing.stamp: phony\n")
endif()
file(WRITE ${BUILD_DIR}/parse-only/build.ninja "${ninja}")
message(STATUS "${parsed} translation units were not built in ${BUILD_DIR}; parsing them only")
