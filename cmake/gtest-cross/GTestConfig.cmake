# find_package(GTest) for a cross build: compiles Debian's GoogleTest sources with the
# current toolchain and provides the same targets as the host's package,
# GTest::gtest, GTest::gtest_main, GTest::gmock and GTest::gmock_main.
set(ASTRO_GOOGLETEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest sources")
if(NOT TARGET GTest::gtest)
  if(NOT EXISTS ${ASTRO_GOOGLETEST_SOURCE}/CMakeLists.txt)
    set(GTest_FOUND FALSE)
    set(GTest_NOT_FOUND_MESSAGE "no GoogleTest sources in ${ASTRO_GOOGLETEST_SOURCE} (package googletest)")
    return()
  endif()
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  add_subdirectory(${ASTRO_GOOGLETEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
endif()
set(GTest_FOUND TRUE)
