# Hunger and thirst across peers: the ticks, starvation, eating and drinking up to the bound,
# and late joiners.
kelto_test(test_living_peers
  SOURCES living_peers_test.cpp
  LIBS kelto_characters kelto_items kelto_weapons kelto_match kelto_ai kelto_audio kelto_render
    kelto_physics kelto_net_testing
  LABEL peers)
