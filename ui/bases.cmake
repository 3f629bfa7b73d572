# ui_bases: the double-buffered DC, pooled bitmaps, the resizable window base and the skinned
# dialog bases.
add_library(ui_bases STATIC
  ${CMAKE_CURRENT_LIST_DIR}/CBitmapEx.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CSkinDC.cpp
  ${CMAKE_CURRENT_LIST_DIR}/TreeItemData.cpp
)
target_link_libraries(ui_bases PUBLIC shell platform_wnd platform_gdi)
