# What `cmake --install` puts where, and the Debian package CPack builds from it:
#   bin/                          the programs
#   share/man/man1/               their manual pages, made with help2man at build time
#   share/asteroids-bot/plugins/  the MAME plugin asteroids-arcade starts MAME with
#   share/doc/asteroids-bot/      README.md (the installed programs' usage), the protocol,
#                                 the simulator's and the arcade's notes, the copyright
#                                 file (with the licence) and the changelog
#
#   cmake --install build --prefix ~/.local        # or /usr/local as root; --strip
#   (cd build && cpack -G DEB)                     # asteroids-bot_VERSION_ARCH.deb
include(GNUInstallDirs)

set(ASTRO_PROGRAMS asteroids-bot asteroids-ace asteroids-sim asteroids-arcade asteroids-viewer asteroids-replay asteroids-match)
# The NAME line of each program's manual page.
set(ASTRO_SUMMARY_asteroids-bot "plays the arcade game Asteroids from its vector display list")
set(ASTRO_SUMMARY_asteroids-ace "plays the arcade game Asteroids to win, from its vector display list")
set(ASTRO_SUMMARY_asteroids-sim "a simulated Asteroids game server for the bot")
set(ASTRO_SUMMARY_asteroids-arcade "the arcade game Asteroids in MAME as the bot's game server")
set(ASTRO_SUMMARY_asteroids-viewer "draws what the bot believes, from its display log")
set(ASTRO_SUMMARY_asteroids-replay "plays a recording of the simulated game through the bot")
set(ASTRO_SUMMARY_asteroids-match "plays a bot against the simulated game in one process")

set(ASTRO_INSTALLED)
foreach(program ${ASTRO_PROGRAMS})
  if(TARGET ${program})
    install(TARGETS ${program} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
    list(APPEND ASTRO_INSTALLED ${program})
  endif()
endforeach()

if(TARGET asteroids-arcade)
  install(DIRECTORY ${PROJECT_SOURCE_DIR}/arcade/plugin/asteroids_arcade
          DESTINATION ${CMAKE_INSTALL_DATADIR}/asteroids-bot/plugins)
endif()

# Manual pages from each program's --help as it is built, the bot's from a text written
# like one (its command line has no --help). A cross build cannot run its programs.
find_program(ASTRO_HELP2MAN help2man)
find_program(ASTRO_GZIP gzip)
set(ASTRO_MANPAGES OFF)
if(CMAKE_CROSSCOMPILING)
  message(STATUS "cross build: no manual pages")
elseif(NOT ASTRO_HELP2MAN OR NOT ASTRO_GZIP)
  message(STATUS "help2man or gzip not found: no manual pages (Debian: apt-get install help2man)")
else()
  set(ASTRO_MANPAGES ON)
  set(pages)
  foreach(program ${ASTRO_INSTALLED})
    if(NOT DEFINED ASTRO_SUMMARY_${program})
      message(FATAL_ERROR "cmake/install.cmake: ${program} needs a one-line ASTRO_SUMMARY_${program} for its manual page")
    endif()
    set(page ${CMAKE_BINARY_DIR}/man/${program}.1.gz)
    if(program STREQUAL "asteroids-bot")
      set(source -DHELP_TEXT=${PROJECT_SOURCE_DIR}/docs/man/asteroids-bot.txt)
      set(depends ${PROJECT_SOURCE_DIR}/docs/man/asteroids-bot.txt)
    else()
      set(source -DPROGRAM=$<TARGET_FILE:${program}>)
      set(depends ${program})
    endif()
    add_custom_command(
      OUTPUT ${page}
      COMMAND ${CMAKE_COMMAND} -DNAME=${program} ${source} "-DSUMMARY=${ASTRO_SUMMARY_${program}}"
              -DVERSION=${PROJECT_VERSION} "-DSEE_ALSO=${ASTRO_INSTALLED}" -DHELP2MAN=${ASTRO_HELP2MAN}
              -DGZIP=${ASTRO_GZIP} -DOUT=${page} -P ${PROJECT_SOURCE_DIR}/cmake/manpage.cmake
      DEPENDS ${depends} ${PROJECT_SOURCE_DIR}/cmake/manpage.cmake
      COMMENT "Manual page of ${program}"
      VERBATIM)
    list(APPEND pages ${page})
  endforeach()
  add_custom_target(manpages ALL DEPENDS ${pages})
  install(FILES ${pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endif()

set(ASTRO_MAINTAINER "the asteroids-bot authors <asteroids-bot@example.org>")  # a placeholder address

# Debian's machine-readable copyright file, its licence text taken from LICENSE.
file(READ ${PROJECT_SOURCE_DIR}/LICENSE licence)
string(REGEX MATCH "Copyright \\(c\\) ([^\n]+)" found "${licence}")
set(ASTRO_COPYRIGHT ${CMAKE_MATCH_1})
string(FIND "${licence}" "Permission is hereby granted" start)
if(NOT found OR start EQUAL -1)
  message(FATAL_ERROR "cmake/install.cmake: LICENSE has no copyright line or no licence text")
endif()
string(SUBSTRING "${licence}" ${start} -1 terms)
string(STRIP "${terms}" terms)
string(REGEX REPLACE "\n\n" "\n.\n" terms "${terms}")  # an empty line is written as " ."
string(REPLACE "\n" "\n " terms "${terms}")  # every line of the text indented by one space
set(ASTRO_LICENSE_TEXT " ${terms}")
configure_file(${PROJECT_SOURCE_DIR}/cmake/debian/copyright.in ${CMAKE_BINARY_DIR}/package/copyright @ONLY)
# The changelog compressed as Debian keeps it (a native package's is changelog.gz).
set(changelog ${PROJECT_SOURCE_DIR}/cmake/debian/changelog)
if(ASTRO_GZIP)
  add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/package/changelog.gz
                     COMMAND ${CMAKE_COMMAND} -E copy ${changelog} changelog
                     COMMAND ${ASTRO_GZIP} -9nf changelog
                     DEPENDS ${changelog}
                     WORKING_DIRECTORY ${CMAKE_BINARY_DIR}/package
                     VERBATIM)
  add_custom_target(changelog ALL DEPENDS ${CMAKE_BINARY_DIR}/package/changelog.gz)
  set(changelog ${CMAKE_BINARY_DIR}/package/changelog.gz)
endif()

set(doc ${CMAKE_INSTALL_DOCDIR})
install(FILES ${PROJECT_SOURCE_DIR}/docs/protocol.md ${PROJECT_SOURCE_DIR}/docs/viewer.png
              ${CMAKE_BINARY_DIR}/package/copyright ${changelog}
        DESTINATION ${doc})
# The repository's README speaks of scripts/ and build/, which are not installed; the
# installed programs have a page of their own.
install(FILES ${PROJECT_SOURCE_DIR}/docs/usage.md DESTINATION ${doc} RENAME README.md)
install(FILES ${PROJECT_SOURCE_DIR}/sim/README.md DESTINATION ${doc} RENAME simulator.md)
install(FILES ${PROJECT_SOURCE_DIR}/arcade/README.md DESTINATION ${doc} RENAME arcade.md)

set(CPACK_PACKAGE_NAME asteroids-bot)
set(CPACK_PACKAGE_VENDOR "the asteroids-bot authors")
set(CPACK_PACKAGE_CONTACT ${ASTRO_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${ASTRO_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "bot that plays the 1979 arcade game Asteroids by itself")
string(CONCAT CPACK_PACKAGE_DESCRIPTION
    "The bot plays Asteroids from the vector display list of every frame, which a\n"
    "game server sends it over UDP, and answers with the buttons to hold. With it\n"
    "come a second bot that plays to win from the same datagrams, a simulated game\n"
    "server, a server that runs the arcade game in MAME from the user's own ROM set,\n"
    "a display program that draws what either bot believes, and tools that play\n"
    "recordings and whole games through the bots.")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                                                WORLD_READ WORLD_EXECUTE)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)  # "games" is for packages with programs in /usr/games
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)      # the libraries the programs link, SDL2 for the viewer
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "mame")  # asteroids-arcade runs the real game in it
include(CPack)
