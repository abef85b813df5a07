# A content tree whose template misspells a field must be rejected with the file and JSON path.
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK}/templates ${WORK}/scenes)
file(WRITE ${WORK}/templates/Crate.json
  "{\"children\": [{\"name\": \"Lid\", \"positon\": [0, 1, 0]}]}")
file(WRITE ${WORK}/scenes/yard.json "{\"objects\": [{\"template\": \"Crate\"}]}")
execute_process(COMMAND ${KELTO} validate ${WORK} RESULT_VARIABLE result OUTPUT_VARIABLE out)
if(result EQUAL 0)
  message(FATAL_ERROR "validate accepted a misspelt key")
endif()
string(FIND "${out}" "templates/Crate.json:/children/0/positon: unknown key \"positon\"" at)
if(at EQUAL -1)
  message(FATAL_ERROR "unexpected report: ${out}")
endif()
