# Tests of the double-buffered DC, pooled bitmaps, the window base and the dialog bases.
plinovo_test(ui_bases_tests
  ${CMAKE_CURRENT_LIST_DIR}/SkinDCTest.cpp
)
target_link_libraries(ui_bases_tests PRIVATE ui_bases shell platform_wnd platform_gdi)
