# The character motor on a course built from level data: jumping, falling, speeds, steps,
# walls, steep ground, platforms and the remote ground probe.
kelto_test(test_motor
  SOURCES motor_test.cpp
  LIBS kelto_characters kelto_physics
  LABEL unit)
