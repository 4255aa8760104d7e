# The installation of the tools: a build of its own, configured for a
# temporary prefix (the data directory the tools are built with follows
# the prefix), installed there with cmake --install, and every installed
# tool run from there in a working directory that is also HOME.
#
#   cmake -DSOURCE_DIR=<tree> -DWORK_DIR=<scratch> -DTOOLS="a;b" -DLINKS="l"
#         -DDATA_DIR=<fixtures> [-DLAUNCHER=<compiler launcher>] -P install_test.cmake
cmake_minimum_required(VERSION 3.25)

set(build ${WORK_DIR}/build)
set(prefix ${WORK_DIR}/prefix)
set(run ${WORK_DIR}/run)
file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${run})

function(step what)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${what} failed (${rc}):\n${out}\n${err}")
  endif()
endfunction()

set(launcher)
if(LAUNCHER)
  set(launcher -DCMAKE_C_COMPILER_LAUNCHER=${LAUNCHER} -DCMAKE_CXX_COMPILER_LAUNCHER=${LAUNCHER})
endif()
step("configure" ${CMAKE_COMMAND} -S ${SOURCE_DIR} -B ${build} -G Ninja
     -DCMAKE_BUILD_TYPE=Release -DVARROW_TESTS=OFF -DVARROW_BENCH=OFF
     -DCMAKE_INSTALL_PREFIX=${prefix} ${launcher})
step("build" ${CMAKE_COMMAND} --build ${build} -j4)
step("install" ${CMAKE_COMMAND} --install ${build})

# Everything went into the prefix.
file(STRINGS ${build}/install_manifest.txt installed)
foreach(f IN LISTS installed)
  string(FIND "${f}" "${prefix}/" at)
  if(NOT at EQUAL 0)
    message(FATAL_ERROR "installed outside the prefix: ${f}")
  endif()
endforeach()
if(NOT EXISTS ${prefix}/share/varrow/sample_sediment.kvf)
  message(FATAL_ERROR "the default sediment file is not installed")
endif()

# Runs an installed program in the working directory with HOME there; its
# status must be `status`.
function(expect_run status program)
  execute_process(COMMAND ${CMAKE_COMMAND} -E env HOME=${run} ${prefix}/bin/${program} ${ARGN}
                  WORKING_DIRECTORY ${run} RESULT_VARIABLE rc OUTPUT_VARIABLE out
                  ERROR_VARIABLE err)
  if(NOT "${rc}" STREQUAL "${status}")
    message(FATAL_ERROR "${program} ${ARGN}: status ${rc}, expected ${status}\n${out}\n${err}")
  endif()
  set(last_out "${out}" PARENT_SCOPE)
  set(last_err "${err}" PARENT_SCOPE)
endfunction()

foreach(tool IN LISTS TOOLS LINKS)
  if(NOT EXISTS ${prefix}/bin/${tool})
    message(FATAL_ERROR "${tool} is not installed")
  endif()
endforeach()
foreach(link IN LISTS LINKS)
  if(NOT IS_SYMLINK ${prefix}/bin/${link})
    message(FATAL_ERROR "${link} is not installed as a link")
  endif()
endforeach()

# The tools run from the prefix; compact without a sediment file reads the
# installed default one.
file(WRITE ${run}/col.txt "1;0.2;0.2;0.2;0.2;0.2\n")
expect_run(0 compact -i col.txt)
if(NOT last_out STREQUAL "1.000000;0.200000;0.200000;0.200000;0.200000;0.200000\n")
  message(FATAL_ERROR "compact with the installed sediment wrote: ${last_out}")
endif()
expect_run(0 bio -n 4)
# inflow and its link with the installed parameter, bathymetry and flood
# files; plume-from-file reads the installed sediment before it finds no
# river file.
expect_run(0 inflow -o inflow.txt)
expect_run(0 inflow1d -o inflow1d.txt)
if(NOT EXISTS ${run}/inflow.txt OR NOT EXISTS ${run}/inflow1d.txt)
  message(FATAL_ERROR "inflow wrote no profile")
endif()
expect_run(1 plume-from-file -i missing.bin)
if(NOT last_err MATCHES "missing.bin: Unable to read river file")
  message(FATAL_ERROR "plume-from-file with the installed sediment: ${last_err}")
endif()
expect_run(0 flow1d n=2 end=0)
expect_run(0 flow2d n=2 end=0)
expect_run(0 flow3d n=2 end=0)
expect_run(0 squall in=${DATA_DIR}/shelf.csv bsn=${DATA_DIR}/sediment.kvf len=500 dx=50)
expect_run(0 mud in=${DATA_DIR}/shelf.csv bsn=${DATA_DIR}/sediment.kvf len=500 dx=50)
foreach(tool IN LISTS TOOLS LINKS)
  list(FIND KEY_VALUE_TOOLS ${tool} kv)
  if(kv GREATER -1)
    expect_run(255 ${tool} help=yes)
  else()
    expect_run(0 ${tool} --help)
  endif()
endforeach()

file(REMOVE_RECURSE ${WORK_DIR})
