# Warnings (errors in our own code) and sanitizer flags for every target of the project.

add_library(zeb_warnings INTERFACE)
target_compile_options(zeb_warnings INTERFACE
  -Wall -Wextra -Wpedantic -Werror -Wno-error=deprecated-declarations)
# GCC 12 reports false -Wrestrict overlaps inside libstdc++'s std::string at -O3 (its bug
# 105329); keep the warning but do not fail the release build on it.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  target_compile_options(zeb_warnings INTERFACE -Wno-error=restrict)
endif()

if(ZEB_SANITIZE STREQUAL "address")
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
elseif(ZEB_SANITIZE STREQUAL "thread")
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
elseif(NOT ZEB_SANITIZE STREQUAL "")
  message(FATAL_ERROR "ZEB_SANITIZE must be empty, address or thread")
endif()

# zeb_glob_sources(VAR dir...): the .cpp files of the given folders, re-globbed at build time so
# that a new file needs no edit of a CMakeLists.
function(zeb_glob_sources var)
  set(result)
  foreach(dir IN LISTS ARGN)
    file(GLOB found CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${dir}/*.cpp)
    list(APPEND result ${found})
  endforeach()
  set(${var} ${result} PARENT_SCOPE)
endfunction()
