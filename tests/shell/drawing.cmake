# Tests of the drawing and window-shaping helpers, the font creator, the bitmap pool and the
# registry key.
plinovo_test(shell_drawing_tests
  ${CMAKE_CURRENT_LIST_DIR}/BitmapPoolTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CRegisterKeyTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/DrawUtilTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/WindowRegionTest.cpp
)
target_link_libraries(shell_drawing_tests PRIVATE shell platform_wnd platform_gdi)
