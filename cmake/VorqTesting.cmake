# vorq_test(NAME <name> SOURCES <files...> LIBS <targets...>
#           [QT] [NO_SANITIZER <reason>] [ENV <VAR=value...>] [TIMEOUT <s>])
# GoogleTest by default (gtest_main linked); QT makes a Qt Test executable.
# NO_SANITIZER leaves the test out of the sanitizer build only; the reason is
# required so that the build script says why.
include(GoogleTest)

set(VORQ_QT_TEST_ENV
  QT_QPA_PLATFORM=offscreen
  QT_QUICK_BACKEND=software
  "QTWEBENGINE_CHROMIUM_FLAGS=--single-process --disable-gpu --disable-background-networking --disable-component-update --disable-sync")

function(vorq_test)
  cmake_parse_arguments(T "QT" "NAME;NO_SANITIZER;TIMEOUT" "SOURCES;LIBS;ENV" ${ARGN})
  if(VORQ_SANITIZE AND T_NO_SANITIZER)
    message(STATUS "${T_NAME}: not in the sanitizer build (${T_NO_SANITIZER})")
    return()
  endif()
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  add_executable(${T_NAME} ${T_SOURCES})
  if(T_QT)
    target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} Qt6::Test)
    add_test(NAME ${T_NAME} COMMAND ${T_NAME})
    set_tests_properties(${T_NAME} PROPERTIES
      ENVIRONMENT "${VORQ_QT_TEST_ENV};${T_ENV}" TIMEOUT ${T_TIMEOUT})
  else()
    target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main GTest::gmock)
    add_test(NAME ${T_NAME} COMMAND ${T_NAME})
    set_tests_properties(${T_NAME} PROPERTIES
      ENVIRONMENT "${VORQ_QT_TEST_ENV};${T_ENV}" TIMEOUT ${T_TIMEOUT})
  endif()
endfunction()
