# The libraries of a core-only build (no Qt): GoogleTest from the sources Debian ships in
# /usr/src/googletest, and nlohmann-json from the host's headers when cross-compiling.

set(KAMSA_GTEST_SOURCE_DIR /usr/src/googletest CACHE PATH "GoogleTest sources to build the tests with")
if(NOT EXISTS ${KAMSA_GTEST_SOURCE_DIR}/CMakeLists.txt)
  message(FATAL_ERROR "No GoogleTest sources in ${KAMSA_GTEST_SOURCE_DIR} (Debian: libgtest-dev)")
endif()
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(gtest_force_shared_crt ON CACHE BOOL "" FORCE)
add_subdirectory(${KAMSA_GTEST_SOURCE_DIR} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
if(NOT TARGET GTest::gtest_main)
  add_library(GTest::gtest ALIAS gtest)
  add_library(GTest::gtest_main ALIAS gtest_main)
endif()

# nlohmann-json is header-only: a cross build takes a copy of the host's package, so that
# its include folder is not the host's /usr/include (which holds the host's C library).
if(CMAKE_CROSSCOMPILING AND NOT nlohmann_json_DIR)
  set(_host_json /usr/share/cmake/nlohmann_json)
  if(NOT EXISTS ${_host_json}/nlohmann_jsonConfig.cmake OR NOT EXISTS /usr/include/nlohmann/json.hpp)
    message(FATAL_ERROR "No nlohmann-json on the host (Debian: nlohmann-json3-dev)")
  endif()
  set(_staged ${CMAKE_BINARY_DIR}/host-headers)
  file(COPY /usr/include/nlohmann DESTINATION ${_staged}/include)
  file(COPY ${_host_json}/ DESTINATION ${_staged}/share/cmake/nlohmann_json)
  set(nlohmann_json_DIR ${_staged}/share/cmake/nlohmann_json CACHE PATH "" FORCE)
endif()
