# What `cmake --install` puts where, and the Debian package CPack builds from it:
#   bin/                          the programs
#   share/asteroids-bot/plugins/  the MAME plugin asteroids-arcade starts MAME with
#   share/doc/asteroids-bot/      the README files, the protocol, the licence
#
#   cmake --install build --prefix ~/.local        # or /usr/local as root
#   (cd build && cpack -G DEB)                     # asteroids-bot_VERSION_ARCH.deb
include(GNUInstallDirs)

set(ASTRO_PROGRAMS asteroids-bot asteroids-sim asteroids-arcade asteroids-viewer asteroids-replay asteroids-match)
foreach(program ${ASTRO_PROGRAMS})
  if(TARGET ${program})
    install(TARGETS ${program} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  endif()
endforeach()

if(TARGET asteroids-arcade)
  install(DIRECTORY ${PROJECT_SOURCE_DIR}/arcade/plugin/asteroids_arcade
          DESTINATION ${CMAKE_INSTALL_DATADIR}/asteroids-bot/plugins)
endif()

set(doc ${CMAKE_INSTALL_DOCDIR})
install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/LICENSE ${PROJECT_SOURCE_DIR}/docs/protocol.md
              ${PROJECT_SOURCE_DIR}/docs/viewer.png
        DESTINATION ${doc})
install(FILES ${PROJECT_SOURCE_DIR}/sim/README.md DESTINATION ${doc} RENAME simulator.md)
install(FILES ${PROJECT_SOURCE_DIR}/arcade/README.md DESTINATION ${doc} RENAME arcade.md)

set(CPACK_PACKAGE_NAME asteroids-bot)
set(CPACK_PACKAGE_VENDOR "the asteroids-bot authors")
set(CPACK_PACKAGE_CONTACT "the asteroids-bot authors")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "A program that plays the 1979 arcade game Asteroids by itself")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)      # the libraries the programs link, SDL2 for the viewer
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "mame")  # asteroids-arcade runs the real game in it
include(CPack)
