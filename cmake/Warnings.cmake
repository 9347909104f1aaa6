# Warning flags shared by every target of the project.
add_library(quillvoce_warnings INTERFACE)
target_compile_options(quillvoce_warnings INTERFACE
  -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor -Wold-style-cast
  -Wcast-align -Woverloaded-virtual -Wnull-dereference -Wimplicit-fallthrough
  -Werror=switch -Werror=return-type)
if(QUILLVOCE_WERROR)
  target_compile_options(quillvoce_warnings INTERFACE -Werror)
endif()
