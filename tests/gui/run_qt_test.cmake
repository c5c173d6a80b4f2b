# Runs one Qt Test program with its report written to a file, then prints the
# report and fails with the program. Under Wine, Qt Test's console output is
# lost; a file report is not.
#   cmake -DPROGRAM=… -DREPORT=… [-DEMULATOR=…] -P run_qt_test.cmake
file(REMOVE "${REPORT}")
execute_process(COMMAND ${EMULATOR} "${PROGRAM}" -o "${REPORT},txt"
                RESULT_VARIABLE result)
if(EXISTS "${REPORT}")
  file(READ "${REPORT}" report)
  message("${report}")
else()
  message("no report written to ${REPORT}")
endif()
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${PROGRAM} ended with ${result}")
endif()
