# Runs the program on a bundled example with mass tracking on, into a
# fresh working directory RUN, and keeps what it printed and its exit
# status beside it in RUN.out, RUN.err and RUN.status for the tests that
# read the run.  Fails only when the program did not end with an exit
# status (a crash); the readers check the status itself.
#
#   cmake -DPROGRAM=<varrow> -DMODE=<-2|-3> -DINPUT_DIR=<example folder>
#         -DRUN=<working directory> -P run_example.cmake
cmake_minimum_required(VERSION 3.25)

file(REMOVE_RECURSE ${RUN} ${RUN}.out ${RUN}.err ${RUN}.status)
get_filename_component(_parent ${RUN} DIRECTORY)
file(MAKE_DIRECTORY ${_parent})
execute_process(COMMAND ${CMAKE_COMMAND} -E env BSN_TRACK_MASS=1
                        ${PROGRAM} ${MODE} -i basin.init -I ${INPUT_DIR} -d ${RUN}
                OUTPUT_FILE ${RUN}.out ERROR_FILE ${RUN}.err RESULT_VARIABLE status)
if(NOT status MATCHES "^[0-9]+$")
  file(READ ${RUN}.err err)
  message(FATAL_ERROR "${PROGRAM} ${MODE} on ${INPUT_DIR}: ${status}\n${err}")
endif()
file(WRITE ${RUN}.status "${status}\n")
