# Compiler settings shared by every target of the project.

# ccache, where installed, keeps rebuilds of JUCE's modules cheap across build folders. A launcher
# given with -DCMAKE_CXX_COMPILER_LAUNCHER=... or the environment variable of that name stays.
find_program(TONDO_CCACHE ccache)
if(TONDO_CCACHE AND NOT CMAKE_C_COMPILER_LAUNCHER)
  set(CMAKE_C_COMPILER_LAUNCHER ${TONDO_CCACHE})
endif()
if(TONDO_CCACHE AND NOT CMAKE_CXX_COMPILER_LAUNCHER)
  set(CMAKE_CXX_COMPILER_LAUNCHER ${TONDO_CCACHE})
endif()
set(CMAKE_CXX_STANDARD 17)
set(CMAKE_CXX_STANDARD_REQUIRED ON)
set(CMAKE_CXX_EXTENSIONS OFF)
set(CMAKE_POSITION_INDEPENDENT_CODE ON)
set(CMAKE_EXPORT_COMPILE_COMMANDS ON)

if(NOT CMAKE_BUILD_TYPE AND NOT CMAKE_CONFIGURATION_TYPES)
  set(CMAKE_BUILD_TYPE Release CACHE STRING "Build type" FORCE)
endif()

# -O2 everywhere, never fast-math, and no fused multiply-adds, so the arithmetic runs in the
# order the code writes it on every compiler and CPU.
set(CMAKE_CXX_FLAGS_RELEASE "-O2 -DNDEBUG")
set(CMAKE_C_FLAGS_RELEASE "-O2 -DNDEBUG")
set(CMAKE_CXX_FLAGS_RELWITHDEBINFO "-O2 -g -DNDEBUG")
add_compile_options(-ffp-contract=off -fno-fast-math)

# Warnings for our own targets only; JUCE's module sources get JUCE's own settings.
add_library(tondo_warnings INTERFACE)
target_compile_options(tondo_warnings INTERFACE -Wall -Wextra)

if(TONDO_SANITIZER STREQUAL "thread")
  add_compile_options(-fsanitize=thread -g)
  add_link_options(-fsanitize=thread)
elseif(TONDO_SANITIZER STREQUAL "address")
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -g)
  add_link_options(-fsanitize=address,undefined)
elseif(TONDO_SANITIZER STREQUAL "fuzzer")
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer -g)
  add_link_options(-fsanitize=address,undefined)
endif()
