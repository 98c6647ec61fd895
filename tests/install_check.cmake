# Installs the build into a scratch prefix and checks that both programs
# and both manual pages arrive, and that the installed kolvar runs.
# Run as: cmake -DBUILD_DIR=<build> -DPREFIX=<scratch> -P install_check.cmake
file(REMOVE_RECURSE "${PREFIX}")
execute_process(COMMAND ${CMAKE_COMMAND} --install "${BUILD_DIR}" --prefix "${PREFIX}"
                RESULT_VARIABLE installed OUTPUT_QUIET)
if(NOT installed EQUAL 0)
  message(FATAL_ERROR "cmake --install failed")
endif()
foreach(file bin/kolvar bin/kolvar-inspect share/man/man1/kolvar.1 share/man/man1/kolvar-inspect.1)
  if(NOT EXISTS "${PREFIX}/${file}")
    message(FATAL_ERROR "not installed: ${file}")
  endif()
endforeach()
execute_process(COMMAND "${PREFIX}/bin/kolvar" --version OUTPUT_VARIABLE version RESULT_VARIABLE ran)
execute_process(COMMAND "${PREFIX}/bin/kolvar-inspect" --version OUTPUT_VARIABLE inspectVersion)
if(NOT ran EQUAL 0 OR NOT version MATCHES "^kolvar [0-9]" OR NOT inspectVersion MATCHES "^kolvar-inspect [0-9]")
  message(FATAL_ERROR "the installed programs do not run: ${version} ${inspectVersion}")
endif()
file(REMOVE_RECURSE "${PREFIX}")
message(STATUS "installed and ran")
