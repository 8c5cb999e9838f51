# Builds the Debian package from the build tree into a directory of its own and runs
# lintian on it: no error and no warning.
foreach(tool CPACK LINTIAN)
  if(NOT EXISTS "${${tool}}")
    message(FATAL_ERROR "${tool} was not found when configuring; scripts/install-deps installs it")
  endif()
endforeach()

file(REMOVE_RECURSE "${OUT_DIR}")
execute_process(COMMAND "${CPACK}" -G DEB -B "${OUT_DIR}" --config "${BUILD_DIR}/CPackConfig.cmake"
                WORKING_DIRECTORY "${BUILD_DIR}"
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
file(GLOB debs "${OUT_DIR}/*.deb")
list(LENGTH debs n)
if(NOT rc EQUAL 0 OR NOT n EQUAL 1)
  message(FATAL_ERROR "cpack made ${n} packages (${rc}):\n${out}")
endif()

execute_process(COMMAND "${LINTIAN}" --fail-on error,warning "${debs}"
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
# Each remark of lintian is a line starting with its kind: E, W, I, P, N, O.
if(NOT rc EQUAL 0 OR out MATCHES "(^|\n)[EW]: ")
  message(FATAL_ERROR "lintian (${rc}):\n${out}${err}")
endif()
file(REMOVE_RECURSE "${OUT_DIR}")
