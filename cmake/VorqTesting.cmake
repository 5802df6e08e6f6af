# vorq_test(NAME <name> SOURCES <files...> LIBS <targets...>
#           [QT] [NO_SANITIZER <reason>] [ENV <VAR=value...>] [TIMEOUT <s>]
#           [SERIAL <case regex>])
# GoogleTest by default (gtest_main linked); QT makes a Qt Test executable.
# SERIAL: the cases it matches run alone (RUN_SERIAL), for those that race the
# scheduler by design, such as a lock freed for a millisecond.
# NO_SANITIZER leaves the test out of the sanitizer build only; the reason is
# required so that the build script says why.
set(VORQ_QT_TEST_ENV
  QT_QPA_PLATFORM=offscreen
  QT_QUICK_BACKEND=software
  "QTWEBENGINE_CHROMIUM_FLAGS=--single-process --disable-gpu --disable-background-networking --disable-component-update --disable-sync")

set(VORQ_DISCOVER_TESTS_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/VorqDiscoverTests.cmake)

function(vorq_test)
  cmake_parse_arguments(T "QT" "NAME;NO_SANITIZER;TIMEOUT;SERIAL" "SOURCES;LIBS;ENV" ${ARGN})
  if(VORQ_SANITIZE AND T_NO_SANITIZER)
    message(STATUS "${T_NAME}: not in the sanitizer build (${T_NO_SANITIZER})")
    return()
  endif()
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  add_executable(${T_NAME} ${T_SOURCES})
  if(T_QT)
    set(kind QT)
    set_target_properties(${T_NAME} PROPERTIES AUTOMOC ON)
    target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} Qt6::Test)
  else()
    set(kind GTEST)
    target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main GTest::gmock)
  endif()

  # One ctest entry a case, listed after every link (cmake/VorqDiscoverTests.cmake).
  set(settings ${CMAKE_CURRENT_BINARY_DIR}/${T_NAME}_discovery.cmake)
  set(cases ${CMAKE_CURRENT_BINARY_DIR}/${T_NAME}_cases.cmake)
  set(environment ${VORQ_QT_TEST_ENV} ${T_ENV})
  file(GENERATE OUTPUT ${settings} CONTENT
"set(KIND ${kind})
set(NAME [==[${T_NAME}]==])
set(EXECUTABLE [==[$<TARGET_FILE:${T_NAME}>]==])
set(ENVIRONMENT [==[${environment}]==])
set(TIMEOUT ${T_TIMEOUT})
set(SERIAL [==[${T_SERIAL}]==])
set(OUTPUT [==[${cases}]==])
")
  add_custom_command(TARGET ${T_NAME} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -D SETTINGS=${settings} -P ${VORQ_DISCOVER_TESTS_SCRIPT}
    BYPRODUCTS ${cases}
    VERBATIM)
  set(include_file ${CMAKE_CURRENT_BINARY_DIR}/${T_NAME}_include.cmake)
  file(WRITE ${include_file}
"if(EXISTS [==[${cases}]==])
  include([==[${cases}]==])
else()
  add_test([==[${T_NAME}_NOT_BUILT]==] [==[${T_NAME}_NOT_BUILT]==])
endif()
")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${include_file})
endfunction()
