# Fails when the given binary (built from the core alone) pulls in a Qt library.
execute_process(COMMAND ldd ${BINARY} OUTPUT_VARIABLE deps RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "ldd failed on ${BINARY}")
endif()
if(deps MATCHES "libQt")
  message(FATAL_ERROR "the core pulls in Qt:\n${deps}")
endif()
message(STATUS "no Qt in ${BINARY}")
