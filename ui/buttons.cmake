# ui_buttons: skinned buttons, the owner-drawn list, the splitter, the hyperlink label, the
# picture holder and the skin's check pictures.
add_library(ui_buttons STATIC
  ${CMAKE_CURRENT_LIST_DIR}/CButtonEx.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CSkinButton.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CSkinList.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CSplitterControl.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CHyperlinkStatic.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CMyPicture.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CheckPicture.cpp
)
target_link_libraries(ui_buttons PUBLIC ui_bases shell platform_ctl_basic platform_wnd platform_gdi)
