# Build helpers shared by every folder.

set(VANDORELLE_SUPPORT_DIR ${PROJECT_SOURCE_DIR}/tests/support)

function(vandorelle_compile_options target)
  target_compile_options(${target} PRIVATE -Wall -Wextra)
  if(VANDORELLE_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()

if(VANDORELLE_SANITIZE)
  # GCC's flow analysis under the sanitizers reports uninitialized uses inside
  # libstdc++ (std::regex, std::function) that do not exist; the plain build
  # keeps the warning.
  # No vptr check: libstdc++'s shared_ptr release is instantiated in our
  # binaries and JavaScriptCore, built without RTTI, calls our copy through
  # symbol interposition, where the check finds no type information and aborts.
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined
                      -fno-sanitize=vptr -Wno-maybe-uninitialized)
  add_link_options(-fsanitize=address,undefined)
endif()

if(VANDORELLE_FUZZ)
  # clang 16 implements what libstdc++ 12's <expected> needs but does not yet
  # advertise it; without this the header declares nothing under clang.
  add_compile_options($<$<COMPILE_LANGUAGE:CXX>:-D__cpp_concepts=202002L>
                      $<$<COMPILE_LANGUAGE:CXX>:-Wno-builtin-macro-redefined>
                      $<$<COMPILE_LANGUAGE:CXX>:-Wno-macro-redefined>)
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
  add_custom_target(fuzzers)
endif()

# vandorelle_library(<target> SOURCES ... [PUBLIC_LIBS ...] [PRIVATE_LIBS ...])
# A static library whose headers are included as "<folder>/<file>.hpp".
function(vandorelle_library target)
  cmake_parse_arguments(A "" "" "SOURCES;PUBLIC_LIBS;PRIVATE_LIBS" ${ARGN})
  add_library(${target} STATIC ${A_SOURCES})
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR} ${PROJECT_BINARY_DIR}/generated)
  target_link_libraries(${target} PUBLIC ${A_PUBLIC_LIBS} PRIVATE ${A_PRIVATE_LIBS})
  vandorelle_compile_options(${target})
endfunction()

# vandorelle_embed_text(<target> FILE <file> HEADER <path> NAME <constant> NAMESPACE <ns>)
# Compiles <file>'s text into <target> as the std::string_view <ns>::<constant>
# of the generated header "<path>" (under the build's generated/ folder); an
# edit of the file rebuilds what includes it.
function(vandorelle_embed_text target)
  cmake_parse_arguments(A "" "FILE;HEADER;NAME;NAMESPACE" "" ${ARGN})
  set(out ${PROJECT_BINARY_DIR}/generated/${A_HEADER})
  add_custom_command(
    OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -DIN=${A_FILE} -DOUT=${out} -DNAME=${A_NAME} -DNAMESPACE=${A_NAMESPACE}
            -P ${PROJECT_SOURCE_DIR}/cmake/embed_text.cmake
    DEPENDS ${A_FILE} ${PROJECT_SOURCE_DIR}/cmake/embed_text.cmake
    COMMENT "Embedding ${A_HEADER}")
  target_sources(${target} PRIVATE ${out})
endfunction()

# vandorelle_test(<name> SOURCES ... LIBS ... [WRAPPER <script> [args...]] [TIMEOUT s]
#                 [LABELS ...] [NO_MAIN])
# Without WRAPPER each GoogleTest case becomes its own ctest test. With WRAPPER
# (a script in tests/support that starts a private peer: mail server, keyring,
# X server) the whole binary runs once inside it, so the peer is started once.
function(vandorelle_test name)
  cmake_parse_arguments(A "NO_MAIN" "TIMEOUT" "SOURCES;LIBS;WRAPPER;LABELS" ${ARGN})
  if(VANDORELLE_FUZZ)
    return()
  endif()
  add_executable(${name} ${A_SOURCES})
  if(A_NO_MAIN)
    target_link_libraries(${name} PRIVATE ${A_LIBS} GTest::gtest GTest::gmock)
  else()
    target_link_libraries(${name} PRIVATE ${A_LIBS} GTest::gtest_main GTest::gmock)
  endif()
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  target_compile_definitions(${name} PRIVATE
    VANDORELLE_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    VANDORELLE_SUPPORT_DIR="${VANDORELLE_SUPPORT_DIR}")
  vandorelle_compile_options(${name})
  if(NOT A_TIMEOUT)
    set(A_TIMEOUT 300)
  endif()
  if(A_WRAPPER)
    list(POP_FRONT A_WRAPPER script)
    add_test(NAME ${name}
             COMMAND ${VANDORELLE_SUPPORT_DIR}/${script} ${A_WRAPPER} $<TARGET_FILE:${name}>)
    set_tests_properties(${name} PROPERTIES TIMEOUT ${A_TIMEOUT} LABELS "${A_LABELS}")
  else()
    gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
                         PROPERTIES TIMEOUT ${A_TIMEOUT} LABELS "${A_LABELS}")
  endif()
endfunction()

# vandorelle_fuzzer(<name> SOURCES ... LIBS ... [CORPUS dir])
# Built only in the clang fuzzing build (VANDORELLE_FUZZ=ON); scripts/fuzz runs them.
function(vandorelle_fuzzer name)
  cmake_parse_arguments(A "" "CORPUS" "SOURCES;LIBS" ${ARGN})
  if(NOT VANDORELLE_FUZZ)
    return()
  endif()
  add_executable(${name} ${A_SOURCES})
  target_link_libraries(${name} PRIVATE ${A_LIBS})
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/fuzz)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  add_dependencies(fuzzers ${name})
  if(A_CORPUS)
    set_property(GLOBAL APPEND PROPERTY VANDORELLE_FUZZERS "${name}=${A_CORPUS}")
  else()
    set_property(GLOBAL APPEND PROPERTY VANDORELLE_FUZZERS "${name}=")
  endif()
endfunction()

# vandorelle_benchmark(<name> SOURCES ... LIBS ...): a Google Benchmark program or
# a small timed driver (NO_BENCHMARK_MAIN); never run by ctest.
function(vandorelle_benchmark name)
  cmake_parse_arguments(A "PLAIN" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  target_link_libraries(${name} PRIVATE ${A_LIBS})
  if(NOT A_PLAIN)
    target_link_libraries(${name} PRIVATE benchmark::benchmark)
  endif()
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  vandorelle_compile_options(${name})
endfunction()
