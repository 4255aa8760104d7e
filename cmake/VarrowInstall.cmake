# What `cmake --install` puts under the prefix: the shared libraries (the
# utility and sediment libraries, the models delivered shared (the
# debris-flow plug-in module libdebrix among them) and every
# model-interface library), their public headers under include/varrow, the
# program, the default data and the pkg-config file varrow.pc, which finds
# its prefix from where it lies, so that an installation can be moved.
set(_libs utils bsn)
foreach(model IN ITEMS subside avulsion plume debrix inflow)
  if(TARGET ${model})
    list(APPEND _libs ${model})
  endif()
endforeach()
get_property(_bmi_libs GLOBAL PROPERTY VARROW_BMI_LIBS)
install(TARGETS ${_libs} ${_bmi_libs} LIBRARY DESTINATION lib)

set(_headers ${PROJECT_SOURCE_DIR}/bmi/bmi.h)
foreach(dir IN ITEMS utils bsn models/subside models/avulsion models/plume models/debrix
                    models/inflow)
  file(GLOB _h ${PROJECT_SOURCE_DIR}/${dir}/*.h)
  list(APPEND _headers ${_h})
endforeach()
list(FILTER _headers EXCLUDE REGEX "_internal\\.h$")
install(FILES ${_headers} DESTINATION include/varrow)
install(FILES ${PROJECT_BINARY_DIR}/generated/varrow_version.h DESTINATION include/varrow)

configure_file(${PROJECT_SOURCE_DIR}/cmake/varrow.pc.in ${PROJECT_BINARY_DIR}/varrow.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/varrow.pc DESTINATION lib/pkgconfig)
