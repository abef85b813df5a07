# Health and damage: the team rule, death, the dead body, respawn, breakable props, name labels,
# and the same on several peers.
kelto_test(test_damage
  SOURCES damage_manager_test.cpp
  LIBS kelto_characters kelto_weapons kelto_audio kelto_render kelto_physics
  LABEL unit)

kelto_test(test_damage_peers
  SOURCES damage_peers_test.cpp
  LIBS kelto_characters kelto_weapons kelto_audio kelto_render kelto_physics kelto_net_testing
  LABEL peers)
