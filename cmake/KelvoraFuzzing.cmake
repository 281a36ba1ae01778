# KELVORA_FUZZ: every library instrumented for libFuzzer with AddressSanitizer
# and UndefinedBehaviorSanitizer, and the targets of fuzz/ (clang only).
# Included before the sources so that the flags reach every library.
option(KELVORA_FUZZ "Build the libFuzzer targets of fuzz/ (needs clang)" OFF)
if(KELVORA_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "KELVORA_FUZZ needs clang: configure with -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_COMPILER=clang")
  endif()
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer
                      -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
  # The smoke runs are CTest tests of this build.
  enable_testing()
endif()
