# vorq_fuzz_target(<name> <libraries>...): the libFuzzer program <name> from <name>.cpp beside the
# code it feeds, its seed inputs in seeds/<name>/ there (scripts/fuzz.sh). Only with clang and
# VORQ_FUZZ; the libraries it links carry the fuzzer's coverage (top-level CMakeLists.txt).
function(vorq_fuzz_target name)
  if(NOT VORQ_FUZZ OR NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    return()
  endif()
  add_executable(${name} ${name}.cpp)
  target_compile_options(${name} PRIVATE -fsanitize=fuzzer,address,undefined)
  target_link_options(${name} PRIVATE -fsanitize=fuzzer,address,undefined)
  target_link_libraries(${name} PRIVATE ${ARGN})
endfunction()
