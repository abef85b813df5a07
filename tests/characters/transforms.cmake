# The characters' transform batch as bytes: quantisation error and malformed batches.
kelto_test(test_character_transforms
  SOURCES character_transforms_test.cpp
  LIBS kelto_characters
  LABEL unit)

# The batch decoder's fuzz target: 10 seconds of inputs.
kelto_fuzz_test(transform_batch_fuzzer TEST TransformBatch.Fuzz SECONDS 10 MAX_LEN 1024
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/transform_batch_fuzz.cpp
    ${PROJECT_SOURCE_DIR}/src/characters/transform_batch.cpp
  DEPENDS ${PROJECT_SOURCE_DIR}/src/characters/transform_batch.h
    ${PROJECT_SOURCE_DIR}/src/platform/net/net_value.h
    ${PROJECT_SOURCE_DIR}/src/platform/engine/math.h)
