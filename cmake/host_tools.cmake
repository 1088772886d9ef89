# A cross build (the browser edition) runs the data converters of a native
# build: the same target names, imported from KELVO_HOST_TOOLS_DIR.
set(KELVO_HOST_TOOLS_DIR "" CACHE PATH "A native build directory whose converters a cross build runs")
if(NOT KELVO_HOST_TOOLS_DIR)
  message(FATAL_ERROR "a cross build needs -DKELVO_HOST_TOOLS_DIR=<native build directory>")
endif()
foreach(tool kelvo-romfont:tools/romfont kelvo-data:tools/kelvo-data songc:tools/songc)
  string(REPLACE ":" ";" parts ${tool})
  list(GET parts 0 name)
  list(GET parts 1 dir)
  add_executable(${name} IMPORTED GLOBAL)
  set_target_properties(${name} PROPERTIES IMPORTED_LOCATION ${KELVO_HOST_TOOLS_DIR}/${dir}/${name})
endforeach()
