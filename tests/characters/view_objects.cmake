# The set-up aid that lists a character's body parts for its view, on the game's Player.
kelto_test(test_view_objects
  SOURCES view_objects_test.cpp
  LIBS kelto_game_types
  LABEL unit)
