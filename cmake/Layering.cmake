# The layering of src/: which includes each folder must not have. docs/source-map.md explains the layers.
#
# Included by the top-level CMakeLists.txt, it stops the configure on a violation. Run as a script
# (cmake -DSOURCE_DIR=<root> -P cmake/Layering.cmake) it checks the src/ below SOURCE_DIR and fails the
# same way; a test runs it on a tree with a violation to show that it does.

set(_qt "Q[A-Z],Qt[A-Za-z]*/,qcoro")
# Each rule: a glob (relative to src/), '|', then the include patterns forbidden there, ','-separated.
set(quillvoce_layering_rules
  "core/*|${_qt},app/,platform/,ui/,shell/,cli/"
  "platform/*.h|${_qt},app/,ui/,shell/,cli/,platform/linux/"
  "platform/fake/*|${_qt},app/,ui/,shell/,cli/,platform/linux/"
  "platform/linux/*|app/,ui/,shell/,cli/"
  "app/*|platform/linux/,ui/,shell/,cli/"
  "ui/*|platform/linux/,shell/,cli/"
  "cli/*|platform/linux/,ui/,shell/"
  "shell/*|cli/")

function(quillvoce_check_layering source_root out_violations)
  set(violations)
  foreach(rule IN LISTS quillvoce_layering_rules)
    string(REPLACE "|" ";" parts "${rule}")
    list(GET parts 0 glob)
    list(GET parts 1 patterns)
    string(REPLACE "," ";" forbidden "${patterns}")
    if(glob MATCHES "\\*$" AND NOT glob MATCHES "\\*\\.")
      file(GLOB_RECURSE files "${source_root}/src/${glob}.h" "${source_root}/src/${glob}.cpp")
    else()
      file(GLOB files "${source_root}/src/${glob}")
    endif()
    foreach(file IN LISTS files)
      file(STRINGS "${file}" includes REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"]")
      foreach(line IN LISTS includes)
        string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*[<\"]([^>\"]*)[>\"].*$" "\\1" included "${line}")
        foreach(pattern IN LISTS forbidden)
          if(included MATCHES "^${pattern}")
            file(RELATIVE_PATH relative "${source_root}" "${file}")
            list(APPEND violations "${relative} includes ${included} (src/${glob} must not include ${pattern})")
          endif()
        endforeach()
      endforeach()
    endforeach()
  endforeach()
  set(${out_violations} "${violations}" PARENT_SCOPE)
endfunction()

if(CMAKE_SCRIPT_MODE_FILE)
  quillvoce_check_layering("${SOURCE_DIR}" violations)
else()
  quillvoce_check_layering("${PROJECT_SOURCE_DIR}" violations)
endif()
if(violations)
  list(JOIN violations "\n  " text)
  message(FATAL_ERROR "The layering of src/ is broken:\n  ${text}")
endif()
