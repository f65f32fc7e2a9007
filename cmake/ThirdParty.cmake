# Third-party code from Debian's packages: GoogleTest built from source by each
# toolchain, Google Benchmark (native only), header-only LLVM containers.

if(QZ_BUILD_TESTS)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
  set(gtest_force_shared_crt ON CACHE BOOL "" FORCE)
  add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/_deps/googletest EXCLUDE_FROM_ALL SYSTEM)
  foreach(target gtest gtest_main gmock gmock_main)
    qz_lean_test_code(${target})
  endforeach()
endif()

if(QZ_BUILD_BENCHMARKS)
  find_package(benchmark REQUIRED)
endif()

# llvm::SmallVector is used header-only; its two out-of-line growth functions
# are compiled into jx so neither toolchain links LLVM.
add_library(qz_llvm_headers INTERFACE)
target_include_directories(qz_llvm_headers SYSTEM INTERFACE /usr/lib/llvm-14/include)
target_compile_definitions(qz_llvm_headers INTERFACE LLVM_DISABLE_ABI_BREAKING_CHECKS_ENFORCING=1)
