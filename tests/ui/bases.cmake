# Tests of the double-buffered DC, pooled bitmaps, the window base and the dialog bases. They
# draw with the generated default skin and read the default site's configuration.
plinovo_test(ui_bases_tests
  ${CMAKE_CURRENT_LIST_DIR}/SkinDCTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SkinDataTest.cpp
)
if(EXISTS ${CMAKE_SOURCE_DIR}/platform/ctl/resource.h)
  target_sources(ui_bases_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR}/KtvBaseDlgTest.cpp)
endif()
if(EXISTS ${CMAKE_SOURCE_DIR}/ui/CSkinButton.h)
  target_sources(ui_bases_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR}/DialogBasesTest.cpp)
endif()
target_link_libraries(ui_bases_tests PRIVATE ui_bases shell platform_wnd platform_gdi)
get_property(_skin_dir GLOBAL PROPERTY PLINOVO_SKIN_DIR)
target_compile_definitions(ui_bases_tests PRIVATE
  PLINOVO_TEST_APP_DIR="${CMAKE_BINARY_DIR}/app"
  PLINOVO_TEST_SKIN_DIR="${_skin_dir}"
  PLINOVO_TEST_OUTPUT_DIR="${CMAKE_CURRENT_BINARY_DIR}")
if(TARGET plinovo_data)
  add_dependencies(ui_bases_tests plinovo_data)
endif()
