# The warnings the code is held to, the same for GCC and Clang. Third-party
# headers (Qt, GoogleTest, Google Benchmark) come in through imported targets,
# whose include folders CMake passes as system folders, so their warnings stay
# theirs. TAVREL_WERROR makes every warning an error (CI turns it on).
if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
  add_compile_options(
    -Wall -Wextra -Wpedantic
    -Wshadow -Wconversion -Wsign-conversion -Wold-style-cast
    -Wnull-dereference)
  if(TAVREL_WERROR)
    add_compile_options(-Werror)
  endif()
endif()
