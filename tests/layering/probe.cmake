# Compiles two one-line files against a family's include tree: one including
# a folder below it must compile, one including another family must not, for
# want of the file. Shows that the build itself refuses an include across the
# layers. -DCXX=compiler -DTREE=include tree -DALLOWED=header -DREFUSED=header -DWORK=dir
file(MAKE_DIRECTORY ${WORK})
foreach(kind ALLOWED REFUSED)
  file(WRITE ${WORK}/${kind}.cpp "#include \"${${kind}}\"\n")
  execute_process(COMMAND ${CXX} -std=c++20 -fsyntax-only -I${TREE} ${WORK}/${kind}.cpp
    RESULT_VARIABLE rc_${kind} ERROR_VARIABLE err_${kind})
endforeach()
if(NOT rc_ALLOWED EQUAL 0)
  message(FATAL_ERROR "\"${ALLOWED}\" did not compile against ${TREE}:\n${err_ALLOWED}")
endif()
if(rc_REFUSED EQUAL 0 OR NOT err_REFUSED MATCHES "No such file")
  message(FATAL_ERROR "\"${REFUSED}\" was not refused for want of the file against ${TREE}:\n${err_REFUSED}")
endif()
message(STATUS "${ALLOWED} compiles against ${TREE}; ${REFUSED} is refused")
