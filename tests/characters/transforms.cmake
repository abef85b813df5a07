# The characters' transform batch as bytes: quantisation error and malformed batches.
kelto_test(test_character_transforms
  SOURCES character_transforms_test.cpp
  LIBS kelto_characters
  LABEL unit)
