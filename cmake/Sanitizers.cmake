if(QUILLVOCE_SANITIZE)
  set(_san -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=all)
  add_compile_options(${_san})
  add_link_options(${_san})
endif()

# Everything the fuzz build compiles is instrumented for libFuzzer's coverage feedback and checked by
# ASan and UBSan; only the fuzz programs link libFuzzer itself (fuzz/CMakeLists.txt).
if(QUILLVOCE_FUZZ)
  set(_fuzz_san -fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=all)
  add_compile_options(${_fuzz_san})
  add_link_options(-fsanitize=address,undefined)
endif()
