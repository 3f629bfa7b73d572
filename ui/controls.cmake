# ui_controls: the rich-edit input, the combo box and small report list, the skinned scroll
# bars and slider, and the tree of sites and rooms.
add_library(ui_controls STATIC
  ${CMAKE_CURRENT_LIST_DIR}/CTreeCtrlEx.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CSkinScrollBar.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CSkinScrollWnd.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CSkinSlider.cpp
  ${CMAKE_CURRENT_LIST_DIR}/GiftCountPhrases.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CRichEditEx.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CComBoxEx.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CSmpListHead.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CSmpList.cpp
)
target_link_libraries(ui_controls PUBLIC ui_buttons ui_bases shell platform_ctl_complex platform_ctl_basic
                                         platform_wnd platform_gdi)
