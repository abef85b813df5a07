cmake_minimum_required(VERSION 3.25)
# The build's library cycle finder on small graphs (run as a unit test with cmake -P).
include(${KELTO_CMAKE_DIR}/KeltoModuleGraph.cmake)

function(expect_cycle expected)
  kelto_find_cycle(found ${ARGN})
  if(NOT "${found}" STREQUAL "${expected}")
    message(SEND_ERROR "graph ${ARGN}: expected cycle '${expected}', found '${found}'")
  endif()
endfunction()

# A diamond with a tail and an edge out of the graph: no cycle.
set(kelto_edges_top middle_a middle_b)
set(kelto_edges_middle_a base)
set(kelto_edges_middle_b base outside)
set(kelto_edges_base "")
expect_cycle("" top middle_a middle_b base)

# The cycle is reported as a path back to where it starts, without the nodes leading into it.
set(kelto_edges_app core)
set(kelto_edges_core match)
set(kelto_edges_match characters)
set(kelto_edges_characters core engine)
set(kelto_edges_engine "")
expect_cycle("core;match;characters;core" app core match characters engine)

# A module linking itself through one other.
set(kelto_edges_weapons characters)
set(kelto_edges_characters weapons)
expect_cycle("weapons;characters;weapons" weapons characters)
