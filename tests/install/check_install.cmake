cmake_minimum_required(VERSION 3.16)
# Installs the build into a fresh prefix and checks that the programs, their manual
# pages, the MAME plugin and the documents land where the README says, and that the
# installed programs run.
#   cmake -DBUILD=DIR -DPREFIX=DIR -DPROGRAMS="a;b" -DMANPAGES=ON|OFF -P check_install.cmake
include(${CMAKE_CURRENT_LIST_DIR}/installed_programs.cmake)
file(REMOVE_RECURSE ${PREFIX})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD} --prefix ${PREFIX} RESULT_VARIABLE failed OUTPUT_QUIET)
if(failed)
  message(FATAL_ERROR "cmake --install failed")
endif()

check_installed_programs(${PREFIX}/bin ${PREFIX}/share "${PROGRAMS}")
if(MANPAGES)
  check_manual_pages(${PREFIX}/bin ${PREFIX}/share/man/man1 "${PROGRAMS}")
endif()
foreach(file README.md protocol.md copyright)
  if(NOT EXISTS ${PREFIX}/share/doc/asteroids-bot/${file})
    message(FATAL_ERROR "share/doc/asteroids-bot/${file} is not installed")
  endif()
endforeach()
file(REMOVE_RECURSE ${PREFIX})
