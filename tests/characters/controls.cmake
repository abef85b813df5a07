# The player's controls: the command layer and its look, the pointer lock, the ladder, the
# keyboard table and the on-screen controls, on the motor course.
kelto_test(test_controls
  SOURCES controls_test.cpp
  LIBS kelto_characters kelto_weapons kelto_items kelto_audio kelto_render kelto_physics
  LABEL unit)
