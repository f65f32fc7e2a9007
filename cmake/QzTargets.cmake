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

set(QZ_OPTIMISER_WARNINGS
  -Wno-error=restrict -Wno-error=maybe-uninitialized -Wno-error=array-bounds -Wno-error=stringop-overflow
  -Wno-error=stringop-overread -Wno-error=stringop-truncation -Wno-error=free-nonheap-object
  -Wno-error=dangling-pointer -Wno-error=use-after-free)
# GCC 12 at -O3 flags libstdc++'s own std::string concatenation under -Wrestrict (a compiler bug fixed in
# later releases): in optimised builds with it, that warning says nothing about our code.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  list(APPEND QZ_OPTIMISER_WARNINGS -Wno-restrict)
endif()

function(qz_target_defaults target)
  target_compile_options(${target} PRIVATE -Wall -Wextra)
  if(QZ_WARNINGS_AS_ERRORS)
    target_compile_options(${target} PRIVATE -Werror)
    # GCC raises these only from what its optimiser infers, and each compiler release finds new false
    # positives in them: an optimised build prints them but does not stop on them. Unoptimised builds
    # keep them as errors, as every other warning.
    target_compile_options(${target} PRIVATE
      "$<$<AND:$<CXX_COMPILER_ID:GNU>,$<CONFIG:Release,RelWithDebInfo,MinSizeRel>>:${QZ_OPTIMISER_WARNINGS}>")
  endif()
  if(WIN32)
    target_compile_definitions(${target} PRIVATE UNICODE _UNICODE NOMINMAX WIN32_LEAN_AND_MEAN _WIN32_WINNT=0x0A00)
  endif()
endfunction()

# The optimised Windows build compiles the product at -O3 with line tables; the test files themselves
# gain nothing from the optimiser, which costs them half as much compile time again as -O0 does (the code
# under test keeps the product's flags, and the tests' own loops are small beside wine's start). They build
# at -O0 with line tables (enough for a crash's stack trace).
#
# Under AddressSanitizer the test code calls the runtime's check functions instead of inlining every check:
# the same checks, in about a sixth less compile time for a test unit, where most of the time is GCC
# generating the inlined checks. The tests spend their time in the code under test, which keeps the inlined
# checks.
function(qz_lean_test_code target)
  if(WIN32)
    target_compile_options(${target} PRIVATE "$<$<CONFIG:Release,RelWithDebInfo>:-O0;-g1>")
  endif()
  if(QZ_SANITIZE)
    target_compile_options(${target} PRIVATE --param=asan-instrumentation-with-call-threshold=0)
  endif()
endfunction()

# qz_reuse_test_pch(target): TARGET's sources start from the test executables' shared precompiled header
# (qz_test_pch, testsupport). TARGET must compile with the test executables' flags.
function(qz_reuse_test_pch target)
  if(TARGET qz_test_pch)
    target_precompile_headers(${target} REUSE_FROM qz_test_pch)
  endif()
endfunction()

# qz_sanitized_speed(target): the sanitizer build compiles TARGET at -O1. For the libraries whose tests
# push seconds of audio or whole frames of pixels through them (the circuit solver, the reference
# renderer) or build whole fonts' ligature automata (text), -O0 makes those tests take minutes; the
# sanitizers check just as much at -O1.
function(qz_sanitized_speed target)
  if(QZ_SANITIZE)
    target_compile_options(${target} PRIVATE -O1)
  endif()
endfunction()

# qz_add_area(NAME <lib> DIR <folder> [DEPS <libs...>] [TEST_DEPS <libs...>]
#             [EXTRA_SOURCES <files...>] [NO_LOG_WATCH] [NO_SHARED_PCH])
# Globs <folder>/*.cpp and <folder>/win32/*.cpp into a static library (an
# interface library when the area is header-only). The test executable runs
# under the log watch (testsupport/LogWatch.h) unless NO_LOG_WATCH says
# the area is below the toolkit's logger. NO_SHARED_PCH keeps the test executable off the shared precompiled
# header, for one whose flags cannot match it (qz_reuse_test_pch).
function(qz_add_area)
  cmake_parse_arguments(A "NO_LOG_WATCH;NO_SHARED_PCH" "NAME;DIR" "DEPS;TEST_DEPS;EXTRA_SOURCES" ${ARGN})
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
  # The folder whose headers and sources are this library's (with its win32/ folder), for the include check.
  set_property(TARGET ${A_NAME} PROPERTY QZ_AREA_DIR ${A_DIR})

  if(QZ_BUILD_TESTS AND EXISTS ${A_DIR}/tests)
    file(GLOB tests CONFIGURE_DEPENDS ${A_DIR}/tests/*.cpp)
    qz_filter_platform(tests ${tests})
    if(tests)
      add_executable(${A_NAME}_tests ${tests})
      qz_target_defaults(${A_NAME}_tests)
      # Test files build in unity batches too: the gtest and toolkit headers they share are parsed once per
      # batch, which halves a cold build (sixteen files a batch cost a fifth less than eight, and thirty-two
      # a fifth less than sixteen). File-local helpers must therefore have names unique in their folder.
      # GCC takes an included test file for a header and would warn on every fixture in an anonymous
      # namespace.
      set_target_properties(${A_NAME}_tests PROPERTIES UNITY_BUILD ${QZ_UNITY} UNITY_BUILD_BATCH_SIZE 32)
      if(QZ_UNITY)
        target_compile_options(${A_NAME}_tests PRIVATE $<$<CXX_COMPILER_ID:GNU>:-Wno-subobject-linkage>)
      endif()
      qz_lean_test_code(${A_NAME}_tests)
      if(NOT A_NO_SHARED_PCH)
        qz_reuse_test_pch(${A_NAME}_tests)
      endif()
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
      # Benchmark files build in unity batches as the tests do, and for the same reasons: file-local
      # helpers have names unique in their folder, and GCC's warning on anonymous-namespace types in an
      # included file is off.
      set_target_properties(${A_NAME}_bench PROPERTIES UNITY_BUILD ${QZ_UNITY} UNITY_BUILD_BATCH_SIZE 32)
      if(QZ_UNITY)
        target_compile_options(${A_NAME}_bench PRIVATE $<$<CXX_COMPILER_ID:GNU>:-Wno-subobject-linkage>)
      endif()
      target_link_libraries(${A_NAME}_bench PRIVATE ${A_NAME} benchmark::benchmark benchmark::benchmark_main)
      add_dependencies(qz_benchmarks ${A_NAME}_bench)
    endif()
  endif()
endfunction()

# qz_direct_links(<out_var> <target>): the targets <target> links, directly or through its interface, with
# $<LINK_ONLY:...> unwrapped; entries that are not targets (system libraries, flags) are left out.
function(qz_direct_links out_var target)
  get_target_property(type ${target} TYPE)
  set(links)
  if(NOT type STREQUAL "INTERFACE_LIBRARY")
    get_target_property(direct ${target} LINK_LIBRARIES)
    if(direct)
      list(APPEND links ${direct})
    endif()
  endif()
  get_target_property(interface ${target} INTERFACE_LINK_LIBRARIES)
  if(interface)
    list(APPEND links ${interface})
  endif()
  set(targets)
  foreach(link IN LISTS links)
    string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" link "${link}")
    if(TARGET ${link})
      list(APPEND targets ${link})
    endif()
  endforeach()
  set(${out_var} ${targets} PARENT_SCOPE)
endfunction()

# qz_check_link_closure(ROOTS <targets...> ALLOWED <targets...> WHY <text>)
# Walks the link closure of each existing ROOTS target (direct and interface links) and fails the
# configuration when it reaches a qz_ target that is not in ALLOWED: this is how the layering of the
# libraries is held. Call it deferred to the end of the configure run, once every area has added its links:
#   cmake_language(DEFER DIRECTORY ${PROJECT_SOURCE_DIR} CALL qz_check_link_closure ROOTS ... )
function(qz_check_link_closure)
  cmake_parse_arguments(arg "" "WHY" "ROOTS;ALLOWED" ${ARGN})
  foreach(root IN LISTS arg_ROOTS)
    if(NOT TARGET ${root})
      continue()
    endif()
    set(pending ${root})
    set(seen)
    while(pending)
      list(POP_FRONT pending target)
      if(target IN_LIST seen)
        continue()
      endif()
      list(APPEND seen ${target})
      qz_direct_links(links ${target})
      foreach(link IN LISTS links)
        if(link MATCHES "^qz_" AND NOT link IN_LIST arg_ALLOWED)
          message(FATAL_ERROR "${root} links ${link} (through ${target}): ${arg_WHY}")
        endif()
        list(APPEND pending ${link})
      endforeach()
    endwhile()
  endforeach()
endfunction()

# The libraries of this tree, for the include check: every library target (static, object, interface,
# shared or module) whose folder is in the source tree, outside the build tree.
function(qz_collect_libraries out_var dir)
  set(found)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    get_target_property(imported ${target} IMPORTED)
    get_target_property(source_dir ${target} SOURCE_DIR)
    cmake_path(IS_PREFIX PROJECT_SOURCE_DIR "${source_dir}" NORMALIZE in_tree)
    cmake_path(IS_PREFIX PROJECT_BINARY_DIR "${source_dir}" NORMALIZE in_build)
    if(type MATCHES "_LIBRARY$" AND NOT imported AND in_tree AND NOT in_build)
      list(APPEND found ${target})
    endif()
  endforeach()
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(subdir IN LISTS subdirs)
    qz_collect_libraries(below ${subdir})
    list(APPEND found ${below})
  endforeach()
  set(${out_var} ${found} PARENT_SCOPE)
endfunction()

# qz_describe_libraries(<file>): writes, as JSON, every library of the tree with the folders that hold its
# sources and headers (an area's folder and its win32/ folder), its sources in the tree and its link
# closure among the tree's libraries. tools/includecheck/check_includes.py reads it to hold includes to the
# links. Call it deferred to the end of the configure run, as qz_check_link_closure.
function(qz_describe_libraries file)
  qz_collect_libraries(libraries ${PROJECT_SOURCE_DIR})
  if(WIN32)
    set(platform win32)
  else()
    set(platform posix)
  endif()
  set(entries)
  foreach(library IN LISTS libraries)
    get_target_property(source_dir ${library} SOURCE_DIR)
    get_target_property(area_dir ${library} QZ_AREA_DIR)
    get_target_property(sources ${library} SOURCES)
    if(NOT sources)
      set(sources)
    endif()
    set(files)
    foreach(source IN LISTS sources)
      if(source MATCHES "\\$<")
        continue()
      endif()
      cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY ${source_dir} NORMALIZE)
      cmake_path(IS_PREFIX PROJECT_SOURCE_DIR "${source}" in_tree)
      cmake_path(IS_PREFIX PROJECT_BINARY_DIR "${source}" in_build)
      if(in_tree AND NOT in_build)
        list(APPEND files "\"${source}\"")
      endif()
    endforeach()
    set(dirs)
    if(area_dir)
      list(APPEND dirs "\"${area_dir}\"" "\"${area_dir}/win32\"")
    endif()
    # The closure, breadth first.
    set(pending ${library})
    set(seen ${library})
    set(closure)
    while(pending)
      list(POP_FRONT pending target)
      qz_direct_links(links ${target})
      foreach(link IN LISTS links)
        get_target_property(aliased ${link} ALIASED_TARGET)
        if(aliased)
          set(link ${aliased})
        endif()
        if(link IN_LIST seen)
          continue()
        endif()
        list(APPEND seen ${link})
        list(APPEND pending ${link})
        if(link IN_LIST libraries)
          list(APPEND closure "\"${link}\"")
        endif()
      endforeach()
    endwhile()
    list(JOIN files ", " files)
    list(JOIN dirs ", " dirs)
    list(JOIN closure ", " closure)
    list(APPEND entries "    {\"name\": \"${library}\", \"dirs\": [${dirs}], \"sources\": [${files}], \"links\": [${closure}]}")
  endforeach()
  list(JOIN entries ",\n" entries)
  file(CONFIGURE OUTPUT ${file} CONTENT "{\n  \"root\": \"${PROJECT_SOURCE_DIR}\",\n  \"build\": \"${PROJECT_BINARY_DIR}\",\n  \"platform\": \"${platform}\",\n  \"libraries\": [\n${entries}\n  ]\n}\n" @ONLY)
endfunction()

# Embeds every file of DIR, then the FILES in their order, into TARGET as byte arrays: FUNCTION (in
# NAMESPACE, declared in HEADER) answers the table of {PREFIX + file name, data, size}. FILES may be made
# by the build (a folder glob at configure time would not find them); PRODUCERS names their targets.
function(qz_embed_files target)
  cmake_parse_arguments(E "" "DIR;NAMESPACE;FUNCTION;HEADER;PREFIX" "FILES;PRODUCERS" ${ARGN})
  set(files)
  if(E_DIR)
    file(GLOB files CONFIGURE_DEPENDS ${E_DIR}/*)
    list(SORT files)
  endif()
  list(APPEND files ${E_FILES})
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
  if(E_PRODUCERS)
    add_dependencies(${target} ${E_PRODUCERS})
  endif()
endfunction()

# A test run that builds several trees of the same sources (scripts/test.sh) names a shared folder in
# QZ_SHARED_OUTPUT_DIR; qz_shared_output(VAR OUTPUT...) sets VAR to the prefix of a generating command so
# that the first tree to run it leaves its outputs there and the others copy them (cmake/shared-output.py).
# Outside such a run the prefix is empty. Only for commands that write nothing but their OUTPUTs; an
# OUTPUT ending in "/" names a folder the command owns whole (files it leaves beside its declared outputs).
set(QZ_SHARED_OUTPUT_DIR "$ENV{QZ_SHARED_OUTPUT_DIR}")
function(qz_shared_output var)
  if(QZ_SHARED_OUTPUT_DIR)
    set(${var} /usr/bin/python3 ${PROJECT_SOURCE_DIR}/cmake/shared-output.py ${CMAKE_BINARY_DIR} ${QZ_SHARED_OUTPUT_DIR}
               ${ARGN} -- PARENT_SCOPE)
  else()
    set(${var} "" PARENT_SCOPE)
  endif()
endfunction()

# A table of test cases that tests/SCRIPT of the calling area computes with Python at build time into
# <build>/<name>/cases.txt; AREA's tests find the file through the macro DEFINE. A missing
# /usr/bin/python3 fails the build.
function(qz_python_cases area name script define comment)
  set(out ${CMAKE_CURRENT_BINARY_DIR}/${name}/cases.txt)
  # Some scripts leave fixtures beside their table, so the folder is shared whole.
  qz_shared_output(shared ${CMAKE_CURRENT_BINARY_DIR}/${name}/)
  add_custom_command(
    OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_CURRENT_BINARY_DIR}/${name}
    COMMAND ${shared} /usr/bin/python3 ${CMAKE_CURRENT_SOURCE_DIR}/tests/${script} ${out}
    DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/${script}
    COMMENT "${comment}"
    VERBATIM)
  add_custom_target(${area}_${name} DEPENDS ${out})
  add_dependencies(${area}_tests ${area}_${name})
  target_compile_definitions(${area}_tests PRIVATE ${define}="${out}")
endfunction()

# qz_fuzz_test(NAME FUZZER RUNS MAX_LEN TIMEOUT [FLAG | SEED_DIR]...): runs one fuzzer of the shared clang
# build for a bounded number of inputs, once the qz_fuzzers_build test has made it.
function(qz_fuzz_test name fuzzer runs max_len timeout)
  add_test(NAME ${name}
           COMMAND bash ${PROJECT_SOURCE_DIR}/scripts/run-libfuzzer.sh ${QZ_FUZZ_BUILD} ${fuzzer} ${runs} ${max_len}
                   ${ARGN})
  set_tests_properties(${name} PROPERTIES FIXTURES_REQUIRED qz_fuzzers TIMEOUT ${timeout})
endfunction()

# qz_npm_oracle(NAME DIR COMMENT): an oracle's pinned npm packages (the lock file beside the calling
# list), installed into DIR with "npm ci": the target NAME_install for the benchmarks and, with tests, the
# ctest NAME_npm_ci as fixture NAME. Sets QZ_NODE for the caller; without node or the registry the oracle's
# tests fail, they never skip.
function(qz_npm_oracle name dir comment)
  find_program(QZ_NODE node)
  find_program(QZ_NPM npm)
  if(NOT QZ_NODE)
    set(QZ_NODE node PARENT_SCOPE)
  endif()
  set(npm ${QZ_NPM})
  if(NOT QZ_NPM)
    set(npm npm)
  endif()
  add_custom_command(
    OUTPUT ${dir}/node_modules/.qz-installed
    COMMAND ${npm} ci --no-audit --no-fund
    COMMAND ${CMAKE_COMMAND} -E touch ${dir}/node_modules/.qz-installed
    DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/package-lock.json
    WORKING_DIRECTORY ${dir}
    COMMENT "${comment}")
  add_custom_target(${name}_install DEPENDS ${dir}/node_modules/.qz-installed)
  if(QZ_BUILD_TESTS)
    add_test(NAME ${name}_npm_ci COMMAND ${npm} ci --no-audit --no-fund WORKING_DIRECTORY ${dir})
    set_tests_properties(${name}_npm_ci PROPERTIES FIXTURES_SETUP ${name})
  endif()
endfunction()

# qz_pointer_tests(TEST...): under wine these tests open real windows that move the display's pointer and
# take its activation, so each runs alone in a pointer lane: one slot of a `wine_lane` resource, which
# scripts/wine-run.sh turns into the lane's own X display and wine prefix. Without a resource file
# ctest ignores the lanes, and wine-run.sh makes the tests take the build tree's pointer lock in turn.
function(qz_pointer_tests)
  set_tests_properties(${ARGN} PROPERTIES RESOURCE_GROUPS "wine_lane:1")
  set_property(TEST ${ARGN} APPEND PROPERTY ENVIRONMENT "QZ_WINE_POINTER=1")
endfunction()

# The ctest patterns of a gtest suite, plain or parameterised.
function(qz_suite_patterns out)
  set(patterns)
  foreach(suite IN LISTS ARGN)
    list(APPEND patterns "${suite}.*" "*/${suite}.*" "${suite}/*")
  endforeach()
  string(JOIN ":" filter ${patterns})
  set(${out} "${filter}" PARENT_SCOPE)
endfunction()

# qz_lock_window_tests(AREA [TIMEOUT seconds] [PART name Suite,Suite...]...): under wine, the tests of
# AREA's Win32 test files open real windows that move the display's pointer and take its activation, so
# they run as a ctest of their own (AREA_tests_windows) in a pointer lane (qz_pointer_tests), while the
# rest of AREA's tests (headless) run beside everything else. The suites are read from the Win32 files'
# TEST lines at configure time. Each PART moves the suites it names into a ctest of its own,
# AREA_tests_windows_<name>, so that a long run can share the lanes; every suite runs in exactly one.
function(qz_lock_window_tests area)
  cmake_parse_arguments(L "" "TIMEOUT" "PART" ${ARGN})
  if(NOT WIN32 OR NOT TARGET ${area}_tests)
    return()
  endif()
  get_target_property(sources ${area}_tests SOURCES)
  get_target_property(source_dir ${area}_tests SOURCE_DIR)
  set(suites)
  foreach(f IN LISTS sources)
    string(TOLOWER "${f}" lower)
    if(NOT lower MATCHES "win32")
      continue()
    endif()
    cmake_path(ABSOLUTE_PATH f BASE_DIRECTORY ${source_dir})
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${f})
    file(STRINGS ${f} lines REGEX "^(TEST|TEST_F|TEST_P|TYPED_TEST)\\([A-Za-z0-9_]+,")
    foreach(line IN LISTS lines)
      string(REGEX REPLACE "^[A-Z_]+\\(([A-Za-z0-9_]+),.*" "\\1" suite "${line}")
      list(APPEND suites ${suite})
    endforeach()
  endforeach()
  list(REMOVE_DUPLICATES suites)
  if(NOT suites)
    message(FATAL_ERROR "qz_lock_window_tests(${area}): no test suites found in its Win32 test files")
  endif()
  qz_suite_patterns(filter ${suites})
  # The flag of the windows' runs and the variable of the headless run name the same suites.
  set_property(TEST ${area}_tests APPEND PROPERTY ENVIRONMENT "GTEST_FILTER=-${filter}")

  # PART arrives as name, suites, name, suites...
  set(rest ${suites})
  set(tests)
  list(LENGTH L_PART part_words)
  if(part_words GREATER 0)
    math(EXPR last "${part_words} - 1")
    foreach(i RANGE 0 ${last} 2)
      math(EXPR j "${i} + 1")
      if(j GREATER last)
        message(FATAL_ERROR "qz_lock_window_tests(${area}): PART needs a name and its suites")
      endif()
      list(GET L_PART ${i} part)
      list(GET L_PART ${j} part_suites)
      string(REPLACE "," ";" part_suites "${part_suites}")
      foreach(suite IN LISTS part_suites)
        list(FIND rest ${suite} at)
        if(at LESS 0)
          message(FATAL_ERROR "qz_lock_window_tests(${area}): PART ${part} names ${suite}, which is no "
                              "window suite or is in another part")
        endif()
        list(REMOVE_AT rest ${at})
      endforeach()
      qz_suite_patterns(part_filter ${part_suites})
      add_test(NAME ${area}_tests_windows_${part} COMMAND ${area}_tests --gtest_brief=1
                                                          --gtest_filter=${part_filter}
               WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
      list(APPEND tests ${area}_tests_windows_${part})
    endforeach()
  endif()
  if(NOT rest)
    message(FATAL_ERROR "qz_lock_window_tests(${area}): the parts leave no suite for ${area}_tests_windows")
  endif()
  qz_suite_patterns(rest_filter ${rest})
  add_test(NAME ${area}_tests_windows COMMAND ${area}_tests --gtest_brief=1 --gtest_filter=${rest_filter}
           WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
  list(APPEND tests ${area}_tests_windows)
  qz_pointer_tests(${tests})
  if(L_TIMEOUT)
    set_tests_properties(${area}_tests ${tests} PROPERTIES TIMEOUT ${L_TIMEOUT})
  endif()
endfunction()
