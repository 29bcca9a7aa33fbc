# zeb_still: the still-image writer (BMP, and JPEG through libjpeg), the CAPTURE and PRINT flows
# and the printed report page. It knows the video window only through i_still_source.
pkg_check_modules(LIBJPEG REQUIRED IMPORTED_TARGET libjpeg)
add_library(zeb_still STATIC
  ${CMAKE_CURRENT_LIST_DIR}/exclusive_file.cpp
  ${CMAKE_CURRENT_LIST_DIR}/still_image_save_file.cpp
  ${CMAKE_CURRENT_LIST_DIR}/still_file_name.cpp
  ${CMAKE_CURRENT_LIST_DIR}/still_image.cpp
  ${CMAKE_CURRENT_LIST_DIR}/playback_hold.cpp
  ${CMAKE_CURRENT_LIST_DIR}/capture_still.cpp
  ${CMAKE_CURRENT_LIST_DIR}/print_report.cpp)
target_include_directories(zeb_still PUBLIC ${CMAKE_SOURCE_DIR}/src)
target_link_libraries(zeb_still
  PUBLIC zeb_lang zeb_platform Qt6::Gui Qt6::Widgets Qt6::PrintSupport
  PRIVATE PkgConfig::LIBJPEG zeb_warnings)
