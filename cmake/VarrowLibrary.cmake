# varrow_library(<name> OUTPUT_NAME <lib> SOURCES ... [DEPENDS <varrow libraries>...]
#                [STATIC_ONLY])
#
# Builds the sources once as position-independent objects (<name>_obj) and
# delivers them twice: as the static library <name>_static, which the
# programs link, and as the shared library lib<lib>.so (target <name>),
# unless STATIC_ONLY.  DEPENDS names other libraries made by this function:
# the static form links their static forms, the shared form their shared
# forms.
function(varrow_library name)
  cmake_parse_arguments(ARG "STATIC_ONLY" "OUTPUT_NAME" "SOURCES;DEPENDS" ${ARGN})
  set(_static_deps)
  set(_shared_deps)
  set(_includes ${CMAKE_CURRENT_SOURCE_DIR})
  foreach(dep IN LISTS ARG_DEPENDS)
    list(APPEND _static_deps ${dep}_static)
    list(APPEND _shared_deps ${dep})
    get_target_property(_dep_inc ${dep}_static INTERFACE_INCLUDE_DIRECTORIES)
    list(APPEND _includes ${_dep_inc})
  endforeach()
  list(REMOVE_DUPLICATES _includes)

  add_library(${name}_obj OBJECT ${ARG_SOURCES})
  target_include_directories(${name}_obj PUBLIC ${_includes})
  target_compile_definitions(${name}_obj PRIVATE VARROW_DATA_DIR="${VARROW_DATA_DIR}")
  target_link_libraries(${name}_obj PRIVATE PkgConfig::GLIB varrow_flags)

  add_library(${name}_static STATIC $<TARGET_OBJECTS:${name}_obj>)
  target_include_directories(${name}_static PUBLIC ${_includes})
  target_link_libraries(${name}_static PUBLIC ${_static_deps} PkgConfig::GLIB ${MATH_LIBRARY}
                        PRIVATE varrow_flags)
  set_target_properties(${name}_static PROPERTIES OUTPUT_NAME ${ARG_OUTPUT_NAME})
  if(ARG_STATIC_ONLY)
    return()
  endif()

  add_library(${name} SHARED $<TARGET_OBJECTS:${name}_obj>)
  target_include_directories(${name} PUBLIC ${_includes})
  target_link_libraries(${name} PUBLIC ${_shared_deps} PkgConfig::GLIB ${MATH_LIBRARY}
                        PRIVATE varrow_flags)
  set_target_properties(${name} PROPERTIES OUTPUT_NAME ${ARG_OUTPUT_NAME}
                        VERSION ${PROJECT_VERSION} SOVERSION ${PROJECT_VERSION_MAJOR}
                        INSTALL_RPATH "$ORIGIN")
endfunction()

# varrow_model(<name> SOURCES ... [SHARED <lib>] [DEPENDS <varrow libraries>...])
#
# A process model of its own folder: a static library <name>_static that the
# program varrow links (every model registers itself in the global property
# VARROW_MODEL_LIBS, in the order the folders are added) and, with SHARED,
# also the shared library lib<lib>.so.  The utility and sediment libraries
# are always among the dependencies.
function(varrow_model name)
  cmake_parse_arguments(ARG "" "SHARED" "SOURCES;DEPENDS" ${ARGN})
  if(ARG_SHARED)
    varrow_library(${name} OUTPUT_NAME ${ARG_SHARED} SOURCES ${ARG_SOURCES}
                   DEPENDS ${ARG_DEPENDS} bsn utils)
  else()
    varrow_library(${name} OUTPUT_NAME ${name} SOURCES ${ARG_SOURCES}
                   DEPENDS ${ARG_DEPENDS} bsn utils STATIC_ONLY)
  endif()
  set_property(GLOBAL APPEND PROPERTY VARROW_MODEL_LIBS ${name}_static)
endfunction()

# varrow_test_suite(<name> LINK ...)
#
# One GoogleTest executable of every *.cpp of the calling tests folder,
# registered test by test with CTest, with tests/support/ on its include
# path.  VARROW_TEST_DATA points at the folder's data/ fixtures.
function(varrow_test_suite name)
  cmake_parse_arguments(ARG "" "" "LINK" ${ARGN})
  file(GLOB _srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  add_executable(${name} ${_srcs})
  target_link_libraries(${name} PRIVATE ${ARG_LINK} GTest::gtest GTest::gtest_main
                        GTest::gmock varrow_flags)
  # The shared test support (tests/support/varrow_test.h) for every suite.
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests/support)
  target_compile_definitions(${name} PRIVATE
    VARROW_TEST_DATA="${CMAKE_CURRENT_SOURCE_DIR}/data"
    VARROW_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    VARROW_BINARY_DIR="${PROJECT_BINARY_DIR}")
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 120 DISCOVERY_MODE PRE_TEST)
endfunction()
