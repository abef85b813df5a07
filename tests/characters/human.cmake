# The human character from the game's Player template across peers: the walk, stance and shot
# poses on the owner and a remote peer, the pill stock, healing and the battle gate.
kelto_test(test_human
  SOURCES human_test.cpp
  LIBS kelto_game_types kelto_net_testing
  LABEL peers)
