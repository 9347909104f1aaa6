if(QUILLVOCE_SANITIZE)
  set(_san -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=all)
  add_compile_options(${_san})
  add_link_options(${_san})
endif()

# Everything the fuzz build compiles is instrumented for libFuzzer's coverage feedback and checked by
# ASan and UBSan; only the fuzz programs link libFuzzer itself (fuzz/CMakeLists.txt).
option(QUILLVOCE_FUZZ_COVERAGE "In the fuzz build, measure line coverage instead of running the sanitizers" OFF)
if(QUILLVOCE_FUZZ AND QUILLVOCE_FUZZ_COVERAGE)
  add_compile_options(-fprofile-instr-generate -fcoverage-mapping)
  add_link_options(-fprofile-instr-generate)
elseif(QUILLVOCE_FUZZ)
  set(_fuzz_san -fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=all)
  add_compile_options(${_fuzz_san})
  add_link_options(-fsanitize=address,undefined)
endif()
