# Every third-party library of the stack, found once, as imported targets whose
# headers are SYSTEM so their warnings never drown ours.
set(CMAKE_AUTOMOC ON)
find_package(Qt6 6.4 REQUIRED COMPONENTS Core Gui Widgets Network Svg DBus Test Concurrent)
find_package(nlohmann_json 3.11 REQUIRED)
find_package(GTest REQUIRED)
find_package(benchmark REQUIRED)
find_package(Threads REQUIRED)
find_package(PkgConfig REQUIRED)

pkg_check_modules(FFMPEG REQUIRED IMPORTED_TARGET
  libavformat libavcodec libavfilter libswscale libswresample libavutil)
pkg_check_modules(TESSERACT REQUIRED IMPORTED_TARGET tesseract lept)
pkg_check_modules(POCKETSPHINX REQUIRED IMPORTED_TARGET pocketsphinx sphinxbase)
# Debian's sphinxbase.pc names /usr/include/sphinxbase, which the package does
# not ship (its headers are under the multiarch folder); CMake refuses a target
# with a missing include folder.
get_target_property(_sphinx_inc PkgConfig::POCKETSPHINX INTERFACE_INCLUDE_DIRECTORIES)
list(FILTER _sphinx_inc EXCLUDE REGEX "^/usr/include/sphinxbase$")
set_target_properties(PkgConfig::POCKETSPHINX PROPERTIES INTERFACE_INCLUDE_DIRECTORIES "${_sphinx_inc}")
pkg_check_modules(WEBRTC_APM REQUIRED IMPORTED_TARGET webrtc-audio-processing)
pkg_check_modules(XCB REQUIRED IMPORTED_TARGET
  xcb xcb-shm xcb-randr xcb-composite xcb-xfixes xcb-xinput xcb-xkb xkbcommon xkbcommon-x11)
pkg_check_modules(PULSE REQUIRED IMPORTED_TARGET libpulse)
# Cameras (V4L2) and injected test sources come through libavdevice.
pkg_check_modules(AVDEVICE REQUIRED IMPORTED_TARGET libavdevice)
# XTest drives the pointer and keyboard in the capture and recorder tests; the
# recorder tests read windows' shapes.
pkg_check_modules(XTEST REQUIRED IMPORTED_TARGET xcb-xtest xcb-shape)
pkg_check_modules(PULSE_SIMPLE REQUIRED IMPORTED_TARGET libpulse-simple)

# Debian's per-module OpenCV packages ship neither a CMake config nor a .pc file
# (those come with the whole libopencv-dev), so the modules are found directly.
find_path(OPENCV_INCLUDE_DIR opencv2/core.hpp PATH_SUFFIXES opencv4 REQUIRED)
foreach(m core imgproc objdetect)
  find_library(OPENCV_${m}_LIBRARY opencv_${m} REQUIRED)
endforeach()
add_library(quorbel_opencv INTERFACE)
target_include_directories(quorbel_opencv SYSTEM INTERFACE ${OPENCV_INCLUDE_DIR})
target_link_libraries(quorbel_opencv INTERFACE
  ${OPENCV_objdetect_LIBRARY} ${OPENCV_imgproc_LIBRARY} ${OPENCV_core_LIBRARY})
set(QUORBEL_HAAR_DIR /usr/share/opencv4/haarcascades CACHE PATH "Haar cascades from opencv-data")

foreach(t FFMPEG TESSERACT POCKETSPHINX WEBRTC_APM XCB PULSE PULSE_SIMPLE AVDEVICE XTEST)
  get_target_property(_inc PkgConfig::${t} INTERFACE_INCLUDE_DIRECTORIES)
  if(_inc)
    set_target_properties(PkgConfig::${t} PROPERTIES INTERFACE_SYSTEM_INCLUDE_DIRECTORIES "${_inc}")
  endif()
endforeach()
