# The recogniser, whisper-cli, is built by scripts/setup into .deps (it takes minutes, so not as
# part of every build). The program runs it from libexec/quillvoce beside its bin directory: it is
# copied there in the build tree and installed there.
set(QUILLVOCE_WHISPER_CLI_BUILT ${PROJECT_SOURCE_DIR}/.deps/whisper/bin/whisper-cli)
if(NOT EXISTS ${QUILLVOCE_WHISPER_CLI_BUILT})
  message(FATAL_ERROR
    "whisper-cli has not been built (${QUILLVOCE_WHISPER_CLI_BUILT} is missing). "
    "Run scripts/setup first.")
endif()

# Absolute path of the recogniser in the build tree, for tests that run the real one.
set(QUILLVOCE_WHISPER_CLI ${CMAKE_BINARY_DIR}/libexec/quillvoce/whisper-cli)

add_custom_command(
  OUTPUT ${QUILLVOCE_WHISPER_CLI}
  COMMAND ${CMAKE_COMMAND} -E copy ${QUILLVOCE_WHISPER_CLI_BUILT} ${QUILLVOCE_WHISPER_CLI}
  DEPENDS ${QUILLVOCE_WHISPER_CLI_BUILT}
  COMMENT "Copying whisper-cli into libexec/quillvoce"
  VERBATIM)
add_custom_target(quillvoce_whisper_cli ALL DEPENDS ${QUILLVOCE_WHISPER_CLI})

install(PROGRAMS ${QUILLVOCE_WHISPER_CLI} DESTINATION libexec/quillvoce)
