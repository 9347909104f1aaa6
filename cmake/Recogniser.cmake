# The recogniser, whisper-cli with its libraries and processor variants, is built by scripts/setup into a
# per-user cache outside the checkout (it takes minutes, so not as part of every build, and every clone on
# the machine shares it); scripts/build-recogniser says where. The program runs it from libexec/quillvoce
# beside its bin directory: the files are copied there in the build tree and installed there, all in one
# directory, where they find each other through their run path ($ORIGIN).
set(QUILLVOCE_RECOGNISER_SCRIPT ${PROJECT_SOURCE_DIR}/scripts/build-recogniser)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${QUILLVOCE_RECOGNISER_SCRIPT})
execute_process(
  COMMAND ${QUILLVOCE_RECOGNISER_SCRIPT} --locate
  OUTPUT_VARIABLE QUILLVOCE_RECOGNISER_BUILT
  ERROR_VARIABLE recogniser_problem
  RESULT_VARIABLE recogniser_status
  OUTPUT_STRIP_TRAILING_WHITESPACE)
if(NOT recogniser_status EQUAL 0)
  message(FATAL_ERROR "whisper-cli has not been built (${recogniser_problem}). Run scripts/setup first.")
endif()

file(GLOB recogniser_libraries ${QUILLVOCE_RECOGNISER_BUILT}/*.so ${QUILLVOCE_RECOGNISER_BUILT}/*.so.*)
set(recogniser_program ${QUILLVOCE_RECOGNISER_BUILT}/whisper-cli)

set(QUILLVOCE_RECOGNISER_DIR ${CMAKE_BINARY_DIR}/libexec/quillvoce)
# Absolute path of the recogniser in the build tree, for tests that run the real one.
set(QUILLVOCE_WHISPER_CLI ${QUILLVOCE_RECOGNISER_DIR}/whisper-cli)

set(recogniser_copies ${QUILLVOCE_WHISPER_CLI})
foreach(library IN LISTS recogniser_libraries)
  get_filename_component(name ${library} NAME)
  list(APPEND recogniser_copies ${QUILLVOCE_RECOGNISER_DIR}/${name})
endforeach()

# The libraries of an earlier build are removed first: whisper-cli loads every processor variant it finds
# beside it, so one left from an earlier build must not stay. Our own programs there stay.
add_custom_command(
  OUTPUT ${recogniser_copies}
  COMMAND ${CMAKE_COMMAND} -DDIR=${QUILLVOCE_RECOGNISER_DIR} -P ${PROJECT_SOURCE_DIR}/cmake/RemoveRecogniser.cmake
  COMMAND ${CMAKE_COMMAND} -E make_directory ${QUILLVOCE_RECOGNISER_DIR}
  COMMAND ${CMAKE_COMMAND} -E copy ${recogniser_program} ${recogniser_libraries} ${QUILLVOCE_RECOGNISER_DIR}
  DEPENDS ${recogniser_program} ${recogniser_libraries} ${PROJECT_SOURCE_DIR}/cmake/RemoveRecogniser.cmake
  COMMENT "Copying whisper-cli and its libraries into libexec/quillvoce"
  VERBATIM)
add_custom_target(quillvoce_whisper_cli ALL DEPENDS ${recogniser_copies})

install(PROGRAMS ${QUILLVOCE_WHISPER_CLI} DESTINATION libexec/quillvoce)
# Shared libraries are not programs: read-only, not executable.
list(REMOVE_ITEM recogniser_copies ${QUILLVOCE_WHISPER_CLI})
if(recogniser_copies)
  install(FILES ${recogniser_copies} DESTINATION libexec/quillvoce)
endif()
