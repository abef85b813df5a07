# The character core across peers: transform sync rates and interpolation, shots from a shared
# seed, stances, pickups, refused requests from non-owners and the late-joiner resend.
kelto_test(test_character_peers
  SOURCES character_peers_test.cpp
  LIBS kelto_characters kelto_items kelto_weapons kelto_match kelto_ai kelto_audio kelto_render
    kelto_physics kelto_net_testing
  LABEL peers)
