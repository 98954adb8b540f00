cmake_minimum_required(VERSION 3.16)
# Installs the build into a fresh prefix and checks that the programs, the MAME plugin
# and the documentation land where the README says, and that the installed programs run.
#   cmake -DBUILD=DIR -DPREFIX=DIR -DPROGRAMS="a;b" -P check_install.cmake
file(REMOVE_RECURSE ${PREFIX})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD} --prefix ${PREFIX} RESULT_VARIABLE failed OUTPUT_QUIET)
if(failed)
  message(FATAL_ERROR "cmake --install failed")
endif()

foreach(program ${PROGRAMS})
  if(NOT EXISTS ${PREFIX}/bin/${program})
    message(FATAL_ERROR "${program} is not installed in ${PREFIX}/bin")
  endif()
  if(program STREQUAL "asteroids-bot")
    continue()  # its command line is fixed: no --help
  endif()
  execute_process(COMMAND ${PREFIX}/bin/${program} --help RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE err
                  TIMEOUT 20)
  if(NOT code EQUAL 0 OR NOT out MATCHES "[Uu]sage")
    message(FATAL_ERROR "${PREFIX}/bin/${program} --help exits ${code}:\n${out}${err}")
  endif()
  execute_process(COMMAND ${PREFIX}/bin/${program} --version RESULT_VARIABLE code OUTPUT_VARIABLE out TIMEOUT 20)
  if(NOT code EQUAL 0 OR NOT out MATCHES "^${program} [0-9]")
    message(FATAL_ERROR "${PREFIX}/bin/${program} --version exits ${code}: ${out}")
  endif()
endforeach()

foreach(file share/doc/asteroids-bot/README.md share/doc/asteroids-bot/LICENSE share/doc/asteroids-bot/protocol.md)
  if(NOT EXISTS ${PREFIX}/${file})
    message(FATAL_ERROR "${file} is not installed")
  endif()
endforeach()
if("asteroids-arcade" IN_LIST PROGRAMS AND NOT EXISTS ${PREFIX}/share/asteroids-bot/plugins/asteroids_arcade/init.lua)
  message(FATAL_ERROR "the MAME plugin is not installed")
endif()
file(REMOVE_RECURSE ${PREFIX})
