# Helpers that turn one source folder ("area") into a library, its test
# executable (tests/) and its benchmark executable (bench/). Files whose name
# contains "win32" (or that live in a win32/ folder) build only for Windows;
# files whose name contains "posix" build only elsewhere.

function(qz_filter_platform out_var)
  set(kept)
  foreach(f IN LISTS ARGN)
    string(TOLOWER "${f}" lower)
    if(lower MATCHES "win32" AND NOT WIN32)
      continue()
    endif()
    if(lower MATCHES "posix" AND WIN32)
      continue()
    endif()
    list(APPEND kept "${f}")
  endforeach()
  set(${out_var} ${kept} PARENT_SCOPE)
endfunction()

function(qz_target_defaults target)
  target_compile_options(${target} PRIVATE -Wall -Wextra)
  if(QZ_WARNINGS_AS_ERRORS)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
  if(WIN32)
    target_compile_definitions(${target} PRIVATE UNICODE _UNICODE NOMINMAX WIN32_LEAN_AND_MEAN _WIN32_WINNT=0x0A00)
  endif()
endfunction()

# qz_add_area(NAME <lib> DIR <folder> [DEPS <libs...>] [TEST_DEPS <libs...>]
#             [EXTRA_SOURCES <files...>] [NO_LOG_WATCH])
# Globs <folder>/*.cpp and <folder>/win32/*.cpp into a static library (an
# interface library when the area is header-only). The test executable runs
# under the log watch (tools/testsupport/LogWatch.h) unless NO_LOG_WATCH says
# the area is below the toolkit's logger.
function(qz_add_area)
  cmake_parse_arguments(A "NO_LOG_WATCH" "NAME;DIR" "DEPS;TEST_DEPS;EXTRA_SOURCES" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${A_DIR}/*.cpp ${A_DIR}/win32/*.cpp)
  qz_filter_platform(sources ${sources} ${A_EXTRA_SOURCES})
  if(sources)
    add_library(${A_NAME} STATIC ${sources})
    qz_target_defaults(${A_NAME})
    target_include_directories(${A_NAME} PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(${A_NAME} PUBLIC ${A_DEPS})
    set_target_properties(${A_NAME} PROPERTIES UNITY_BUILD ${QZ_UNITY} UNITY_BUILD_BATCH_SIZE 16)
  else()
    # A header-only area.
    add_library(${A_NAME} INTERFACE)
    target_include_directories(${A_NAME} INTERFACE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${A_NAME} INTERFACE ${A_DEPS})
  endif()

  if(QZ_BUILD_TESTS AND EXISTS ${A_DIR}/tests)
    file(GLOB tests CONFIGURE_DEPENDS ${A_DIR}/tests/*.cpp)
    qz_filter_platform(tests ${tests})
    if(tests)
      add_executable(${A_NAME}_tests ${tests})
      qz_target_defaults(${A_NAME}_tests)
      if(A_NO_LOG_WATCH)
        target_link_libraries(${A_NAME}_tests PRIVATE ${A_NAME} ${A_TEST_DEPS} GTest::gmock GTest::gtest_main)
      else()
        target_link_libraries(${A_NAME}_tests PRIVATE ${A_NAME} ${A_TEST_DEPS} qz_test_main)
      endif()
      add_test(NAME ${A_NAME}_tests COMMAND ${A_NAME}_tests --gtest_brief=1
               WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
    endif()
  endif()

  if(QZ_BUILD_BENCHMARKS AND EXISTS ${A_DIR}/bench)
    file(GLOB benches CONFIGURE_DEPENDS ${A_DIR}/bench/*.cpp)
    qz_filter_platform(benches ${benches})
    if(benches)
      add_executable(${A_NAME}_bench ${benches})
      qz_target_defaults(${A_NAME}_bench)
      target_link_libraries(${A_NAME}_bench PRIVATE ${A_NAME} benchmark::benchmark benchmark::benchmark_main)
    endif()
  endif()
endfunction()

# Embeds every file of DIR into TARGET as byte arrays: FUNCTION (in NAMESPACE, declared in HEADER)
# answers the table of {PREFIX + file name, data, size}.
function(qz_embed_files target)
  cmake_parse_arguments(E "" "DIR;NAMESPACE;FUNCTION;HEADER;PREFIX" "" ${ARGN})
  file(GLOB files CONFIGURE_DEPENDS ${E_DIR}/*)
  list(SORT files)
  string(REPLACE ";" "|" file_list "${files}")
  set(script ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/../tools/embed/embed-files.cmake)
  set(source ${CMAKE_CURRENT_BINARY_DIR}/${E_FUNCTION}Data.cpp)
  add_custom_command(
    OUTPUT ${source}
    COMMAND ${CMAKE_COMMAND} -DOUTPUT=${source} -DNAMESPACE=${E_NAMESPACE} -DFUNCTION=${E_FUNCTION}
            -DHEADER=${E_HEADER} -DPREFIX=${E_PREFIX} "-DFILES=${file_list}" -P ${script}
    DEPENDS ${files} ${script}
    COMMENT "Embedding ${E_PREFIX}"
    VERBATIM)
  target_sources(${target} PRIVATE ${source})
  set_source_files_properties(${source} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
endfunction()
