# The checks on what peers ask of a character: reach, positions inside the level, shot numbers
# within the shooter's weapons, holdings.
kelto_test(test_character_requests
  SOURCES request_checks_test.cpp
  LIBS kelto_characters kelto_items kelto_weapons kelto_match kelto_ai kelto_audio kelto_render
    kelto_physics kelto_net_testing
  LABEL peers)
