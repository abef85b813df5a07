# The player's views: the view policy of the game settings, the third-person camera and its
# wall check, on the motor course in offline mode.
kelto_test(test_views
  SOURCES views_test.cpp
  LIBS kelto_characters kelto_core kelto_render kelto_physics
  LABEL unit)
