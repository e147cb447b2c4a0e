# qv_add_test(<name> SOURCES <files...> LIBS <targets...> [ENV <VAR=value...>])
# One executable and one CTest test per test file. Widget tests run on the offscreen platform;
# SRCDIR points at the test's own folder for its fixtures. Each test keeps its per-user settings
# (window sizes and the like) in a folder of its own, never in the user's.
# Like the program, each keeps the C library's numbers in machine form (quorvel_machinenumbers).
function(qv_add_test name)
  cmake_parse_arguments(T "" "TIMEOUT" "SOURCES;LIBS;ENV;LABELS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE Qt6::Test quorvel_testsupport quorvel_machinenumbers ${T_LIBS})
  target_compile_definitions(${name} PRIVATE SRCDIR="${CMAKE_CURRENT_SOURCE_DIR}"
                                             PROGRAMDIR="${QUORVEL_PROGRAM_DIR}")
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  add_test(NAME ${name} COMMAND ${name})
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  set_tests_properties(${name} PROPERTIES
    TIMEOUT ${T_TIMEOUT}
    LABELS "${T_LABELS}"
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;QTWEBENGINE_CHROMIUM_FLAGS=--no-sandbox;XDG_CONFIG_HOME=${CMAKE_BINARY_DIR}/tests/config/${name};${T_ENV}")
endfunction()
