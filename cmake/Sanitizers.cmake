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

# ThreadSanitizer cannot share a process with AddressSanitizer. -O1 keeps the instrumented tests fast
# enough to run in the test command while the stacks of a report still name every line. At -O1 GCC warns
# of optionals it cannot follow as maybe uninitialized; the other builds check that warning.
if(QUILLVOCE_THREAD_SANITIZER)
  if(QUILLVOCE_SANITIZE)
    message(FATAL_ERROR "QUILLVOCE_THREAD_SANITIZER and QUILLVOCE_SANITIZE cannot be on together")
  endif()
  set(_tsan -fsanitize=thread -O1 -fno-omit-frame-pointer)
  add_compile_options(${_tsan} -Wno-maybe-uninitialized)
  add_link_options(${_tsan})
endif()
