# Shared helpers for the project's targets.

# Warnings are errors in our own code.
function(tarvo_project_flags target)
  if(TARVO_FUZZ)
    # The fuzzing build uses clang, whose warnings differ from g++'s; they are shown, but only
    # the g++ builds hold them as errors. Every project target gets coverage for libFuzzer.
    target_compile_options(${target} PRIVATE -Wall -Wextra -fsanitize=fuzzer-no-link)
    target_link_options(${target} PRIVATE -fsanitize=fuzzer-no-link)
  else()
    target_compile_options(${target} PRIVATE -Wall -Wextra -Werror -Wno-error=deprecated-declarations)
  endif()
  target_compile_definitions(${target} PRIVATE QT_NO_KEYWORDS)
  if(TARVO_SANITIZE STREQUAL "address")
    target_compile_options(${target} PRIVATE -fsanitize=address,undefined -fno-omit-frame-pointer)
    target_link_options(${target} PRIVATE -fsanitize=address,undefined)
  elseif(TARVO_SANITIZE STREQUAL "thread")
    target_compile_options(${target} PRIVATE -fsanitize=thread -fno-omit-frame-pointer)
    target_link_options(${target} PRIVATE -fsanitize=thread)
  endif()
endfunction()

# One library per source folder: every .cpp in the folder (not its subfolders).
# Adding a source file needs no change here.
function(tarvo_library target folder)
  file(GLOB _srcs CONFIGURE_DEPENDS ${folder}/*.cpp)
  file(GLOB _hdrs CONFIGURE_DEPENDS ${folder}/*.h)
  if(NOT _srcs)
    set(_srcs ${CMAKE_SOURCE_DIR}/cmake/empty.cpp)
  endif()
  add_library(${target} STATIC ${_srcs} ${_hdrs})
  tarvo_project_flags(${target})
  target_include_directories(${target} PUBLIC ${folder})
  target_link_libraries(${target} PUBLIC ${ARGN})
endfunction()
