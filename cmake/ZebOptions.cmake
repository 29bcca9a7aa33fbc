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


# zeb_layer_includes(TARGET LAYER): makes "LAYER/file.h" includable from TARGET and from what
# links it, and nothing else of src/. Each layer gets an include root of its own in the build
# tree that holds one link, LAYER -> src/LAYER, so an include of a layer that a target does not
# link (a wrong-way include) fails to compile instead of building a cycle.
function(zeb_layer_includes target layer)
  set(root ${CMAKE_BINARY_DIR}/include_roots/${layer})
  if(NOT EXISTS ${root}/${layer})
    file(MAKE_DIRECTORY ${root})
    file(CREATE_LINK ${CMAKE_SOURCE_DIR}/src/${layer} ${root}/${layer} SYMBOLIC RESULT failed)
    if(failed)
      message(FATAL_ERROR "cannot link ${root}/${layer} to src/${layer}: ${failed}")
    endif()
  endif()
  target_include_directories(${target} PUBLIC ${root})
endfunction()
