# The player's lifecycle: the player manager's respawn countdown and lose page, spawn points
# and spawn areas, the spectator cameras, footsteps and the settling of dead bodies on one peer;
# the first spawn, the respawn and the aiming pose across peers.
kelto_test(test_lifecycle
  SOURCES lifecycle_test.cpp
  LIBS kelto_characters kelto_core kelto_audio kelto_render kelto_physics kelto_input
  LABEL unit)

kelto_test(test_lifecycle_peers
  SOURCES lifecycle_peers_test.cpp
  LIBS kelto_characters kelto_items kelto_weapons kelto_match kelto_ai kelto_audio kelto_render
    kelto_physics kelto_animation kelto_net_testing
  LABEL peers)
