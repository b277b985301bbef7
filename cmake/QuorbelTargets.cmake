# One static library per source folder and one test executable per test folder.
# Sources are globbed so a new file needs no edit here; CONFIGURE_DEPENDS
# re-runs the glob at build time.

# Vector loops live in files named <module>_avx2.cpp, compiled for AVX2 and
# FMA by this name rule alone (no target pragmas or attributes in the code).
# They never let the compiler fuse a·b + c into one FMA on its own: the sums
# stay those of the plain loops, which the kernel agreement test holds them to.
# Such files build for x86-64 only; QUORBEL_HAVE_AVX2, the one guard macro,
# tells a module that its vector table exists.
if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|amd64)$")
  set(QUORBEL_AVX2 ON)
  add_compile_definitions(QUORBEL_HAVE_AVX2=1)
endif()

# quorbel_library(<target> <folder relative to src/> DEPS <targets...>)
function(quorbel_library target folder)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB _src CONFIGURE_DEPENDS
    ${PROJECT_SOURCE_DIR}/src/${folder}/*.cpp ${PROJECT_SOURCE_DIR}/src/${folder}/*.h)
  set(_all ${_src})
  list(FILTER _src INCLUDE REGEX "\\.cpp$")
  set(_avx2 ${_src})
  list(FILTER _avx2 INCLUDE REGEX "_avx2\\.cpp$")
  if(_avx2)
    if(QUORBEL_AVX2)
      set_source_files_properties(${_avx2} PROPERTIES COMPILE_OPTIONS "-mavx2;-mfma;-ffp-contract=off")
    else()
      list(REMOVE_ITEM _src ${_avx2})
      list(REMOVE_ITEM _all ${_avx2})
    endif()
  endif()
  if(_src)
    # Headers are listed too, so AUTOMOC finds the Q_OBJECT classes in them.
    add_library(${target} STATIC ${_all})
    target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(${target} PUBLIC ${ARG_DEPS})
  else()
    # A folder with no sources yet: dependents still link, the glob above
    # turns it into a real library as soon as a source appears.
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(${target} INTERFACE ${ARG_DEPS})
  endif()
endfunction()

# quorbel_test(<target> <folder relative to tests/> [LOCK <resource>] [PLATFORM <qpa>] [RUN_WITH <command...>]
#              [PLAIN_PATHS] DEPS <targets...>)
# Every test runs inside a QApplication with the offscreen Qt platform unless it
# names another (PLATFORM xcb: Qt's windows on the X display of ./test). Tests
# that share a LOCK (the X display and sound server of ./test) never run at the
# same time. RUN_WITH: a command every test (and the listing of the tests) runs
# under, such as a private D-Bus session.
# PLAIN_PATHS registers every test a second time, named with ".plain", with
# QUORBEL_NO_AVX2=1: the pixel loops that processors without AVX2 run.
function(quorbel_test target folder)
  cmake_parse_arguments(ARG "PLAIN_PATHS" "LOCK;PLATFORM" "DEPS;RUN_WITH" ${ARGN})
  file(GLOB _src CONFIGURE_DEPENDS
    ${PROJECT_SOURCE_DIR}/tests/${folder}/*.cpp ${PROJECT_SOURCE_DIR}/tests/${folder}/*.h)
  if(NOT _src)
    return()
  endif()
  add_executable(${target} ${_src} ${PROJECT_SOURCE_DIR}/tests/support/test_main.cpp)
  target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR}/tests ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${target} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gmock quorbel_test_support)
  if(ARG_RUN_WITH)
    set_target_properties(${target} PROPERTIES CROSSCOMPILING_EMULATOR "${ARG_RUN_WITH}")
  endif()
  target_compile_definitions(${target} PRIVATE
    QUORBEL_TESTS_DIR="${PROJECT_SOURCE_DIR}/tests"
    QUORBEL_BUILD_DIR="${PROJECT_BINARY_DIR}")
  if(NOT ARG_PLATFORM)
    set(ARG_PLATFORM offscreen)
  endif()
  set(_lock)
  if(ARG_LOCK)
    set(_lock RESOURCE_LOCK ${ARG_LOCK})
  endif()
  gtest_discover_tests(${target} DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=${ARG_PLATFORM}" ${_lock})
  if(ARG_PLAIN_PATHS)
    gtest_discover_tests(${target} DISCOVERY_TIMEOUT 60 TEST_SUFFIX .plain
      PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=${ARG_PLATFORM}" ENVIRONMENT_MODIFICATION "QUORBEL_NO_AVX2=set:1" ${_lock})
  endif()
endfunction()

# quorbel_benchmark(<name>): bench/<name>.cpp becomes bench_<name>.
function(quorbel_benchmark name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  add_executable(bench_${name} ${PROJECT_SOURCE_DIR}/bench/${name}.cpp)
  target_link_libraries(bench_${name} PRIVATE ${ARG_DEPS} benchmark::benchmark)
  target_include_directories(bench_${name} PRIVATE ${PROJECT_SOURCE_DIR}/src)
endfunction()

include(GoogleTest)
