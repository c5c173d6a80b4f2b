# Runs one Qt Test program with its report written to a file, then prints the
# report and fails with the program. Under Wine, Qt Test's console output is
# lost; a file report is not.
#   cmake -DPROGRAM=… -DREPORT=… [-DEMULATOR=…] -P run_qt_test.cmake
# The program's own output goes to a file too: Wine starts its desktop process
# from the first program that shows a window, handing it that program's
# standard error, and the desktop outlives the program while other Wine
# programs run. Given CTest's pipe, it would hold this test open for minutes.
set(output "${REPORT}.output")
file(REMOVE "${REPORT}" "${output}")
execute_process(COMMAND ${EMULATOR} "${PROGRAM}" -o "${REPORT},txt"
                OUTPUT_FILE "${output}" ERROR_FILE "${output}"
                RESULT_VARIABLE result)
file(READ "${output}" program_output)
message("${program_output}")
if(EXISTS "${REPORT}")
  file(READ "${REPORT}" report)
  message("${report}")
else()
  message("no report written to ${REPORT}")
endif()
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${PROGRAM} ended with ${result}")
endif()
