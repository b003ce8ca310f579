# Source discovery: every .cpp below the given folders, except tests/ folders.
function(lf_glob_sources out)
  set(result)
  foreach(dir ${ARGN})
    file(GLOB_RECURSE found CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${dir}/*.cpp)
    foreach(f ${found})
      if(NOT f MATCHES "/tests/")
        list(APPEND result ${f})
      endif()
    endforeach()
  endforeach()
  set(${out} ${result} PARENT_SCOPE)
endfunction()

# One test program per test source. Files named *_gui_test.cpp get the label
# "gui" (each run gets a private virtual display); the others get "unit".
# Every test source below <dir>/**/tests/ is found.
function(lf_add_module_tests dir)
  if(NOT LF_BUILD_TESTS)
    return()
  endif()
  file(GLOB_RECURSE tests CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${dir}/*_test.cpp)
  foreach(src ${tests})
    if(NOT src MATCHES "/tests/")
      continue()
    endif()
    lf_add_test_program(${src} ${dir} ${ARGN})
  endforeach()
endfunction()

# What every test program (and fuzz replay driver) shares. Most test sources
# declare no Qt objects, and a moc pass per program costs more than some
# compile; so moc runs only for a source that asks for it. Test programs keep
# line tables (enough for backtraces and sanitizer reports) but not the full
# debug information, which about doubles their compile time at -O2.
function(lf_test_build_settings target)
  foreach(src ${ARGN})
    file(READ ${src} text)
    if(text MATCHES "Q_OBJECT|Q_GADGET|Q_NAMESPACE|#include \"[^\"]*\\.moc\"|#include \"moc_")
      set_target_properties(${target} PROPERTIES AUTOMOC ON)
    endif()
  endforeach()
  target_compile_options(${target} PRIVATE $<$<CONFIG:RelWithDebInfo>:-g1>)
endfunction()

function(lf_add_test_program src prefix)
  get_filename_component(name ${src} NAME_WE)
  string(REPLACE "/" "_" prefix_name ${prefix})
  string(REGEX REPLACE "_test$" "" short ${name})
  set(target test_${prefix_name}_${short})
  add_executable(${target} ${src})
  target_compile_options(${target} PRIVATE ${LF_WARNINGS})
  lf_test_build_settings(${target} ${src})
  set_target_properties(${target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  if(name MATCHES "_gui_test$")
    set(label gui)
    target_link_libraries(${target} PRIVATE lftest_gui_main)
    # Each GUI test runs on a virtual display of its own: tests that run side
    # by side would otherwise take the keyboard focus from one another.
    set_target_properties(${target} PROPERTIES
      CROSSCOMPILING_EMULATOR ${CMAKE_SOURCE_DIR}/scripts/with-xvfb.sh)
  else()
    set(label unit)
    target_link_libraries(${target} PRIVATE lftest_main)
  endif()
  target_link_libraries(${target} PRIVATE ${ARGN} lftestsupport Qt6::Test GTest::gtest)
  gtest_discover_tests(${target} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT ${LF_TEST_DISCOVERY_TIMEOUT}
    PROPERTIES LABELS ${label} TIMEOUT ${LF_TEST_TIMEOUT})
endfunction()
