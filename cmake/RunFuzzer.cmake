# Runs a libFuzzer target as a test, leaving the source tree and the build directory as they were.
#   cmake -DFUZZER=binary -DCORPUS=dir -DCRASHES=dir [-DSECONDS=S] [-DMAX_LEN=N] -P RunFuzzer.cmake
# With SECONDS, fuzzes for that long: the inputs in CORPUS (the seeds kept in the tree, and the
# crash inputs found earlier, kept there as regression cases) run first, and the new inputs the
# run finds go to a temporary directory that is removed afterwards. Without SECONDS, only replays
# every input in CORPUS once. A crash input is copied to CRASHES, and the message says how to keep
# it as a regression case.
foreach(required FUZZER CORPUS CRASHES)
  if(NOT DEFINED ${required})
    message(FATAL_ERROR "RunFuzzer.cmake needs -D${required}=...")
  endif()
endforeach()

if(DEFINED ENV{TMPDIR} AND IS_DIRECTORY "$ENV{TMPDIR}")
  set(temp_root "$ENV{TMPDIR}")
else()
  set(temp_root /tmp)
endif()
get_filename_component(target "${FUZZER}" NAME)
string(RANDOM LENGTH 12 suffix)
set(work "${temp_root}/${target}-${suffix}")
file(MAKE_DIRECTORY "${work}/new")

set(options -rss_limit_mb=2048)
if(DEFINED MAX_LEN)
  list(APPEND options -max_len=${MAX_LEN})
endif()

if(DEFINED SECONDS)
  set(command "${FUZZER}" -max_total_time=${SECONDS} -print_final_stats=1 ${options}
    "-artifact_prefix=${work}/" "${work}/new" "${CORPUS}")
else()
  # Single files rather than a directory: libFuzzer runs each once and writes nothing.
  file(GLOB inputs LIST_DIRECTORIES false "${CORPUS}/*")
  list(LENGTH inputs count)
  if(count EQUAL 0)
    file(REMOVE_RECURSE "${work}")
    message(FATAL_ERROR "${CORPUS} holds no inputs to replay")
  endif()
  set(command "${FUZZER}" ${options} "-artifact_prefix=${work}/" ${inputs})
endif()

execute_process(COMMAND ${command} WORKING_DIRECTORY "${work}" RESULT_VARIABLE result)

file(GLOB found LIST_DIRECTORIES false "${work}/crash-*" "${work}/leak-*" "${work}/timeout-*"
  "${work}/oom-*")
set(kept "")
foreach(input ${found})
  file(COPY "${input}" DESTINATION "${CRASHES}")
  get_filename_component(name "${input}" NAME)
  list(APPEND kept "${CRASHES}/${name}")
endforeach()
file(REMOVE_RECURSE "${work}")

if(NOT result EQUAL 0)
  if(kept)
    list(JOIN kept "\n  " kept_lines)
    message(FATAL_ERROR "${target} failed (${result}); its input:\n  ${kept_lines}\n"
      "Once the fault is fixed, add the input to ${CORPUS} so that every run replays it.")
  endif()
  message(FATAL_ERROR "${target} failed (${result})")
endif()
