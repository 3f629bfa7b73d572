# platform_ctl_basic: button, static, edit, list box, tooltip, caret, scroll state, menus,
# message boxes, resources and the clipboard.
add_library(platform_ctl_basic STATIC
  ${CMAKE_CURRENT_LIST_DIR}/control_util.cc
  ${CMAKE_CURRENT_LIST_DIR}/controls.cc
  ${CMAKE_CURRENT_LIST_DIR}/button_proc.cc
  ${CMAKE_CURRENT_LIST_DIR}/static_proc.cc
  ${CMAKE_CURRENT_LIST_DIR}/edit_proc.cc
  ${CMAKE_CURRENT_LIST_DIR}/listbox_proc.cc
  ${CMAKE_CURRENT_LIST_DIR}/tooltip_proc.cc
  ${CMAKE_CURRENT_LIST_DIR}/tooltip_window.cc
  ${CMAKE_CURRENT_LIST_DIR}/caret.cc
  ${CMAKE_CURRENT_LIST_DIR}/scroll.cc
  ${CMAKE_CURRENT_LIST_DIR}/menu.cc
  ${CMAKE_CURRENT_LIST_DIR}/popup_menu_window.cc
  ${CMAKE_CURRENT_LIST_DIR}/message_box.cc
  ${CMAKE_CURRENT_LIST_DIR}/message_box_window.cc
  ${CMAKE_CURRENT_LIST_DIR}/resource.cc
  ${CMAKE_CURRENT_LIST_DIR}/plain_string_table.cc
  ${CMAKE_CURRENT_LIST_DIR}/clipboard.cc
  ${CMAKE_CURRENT_LIST_DIR}/CButton.cc
  ${CMAKE_CURRENT_LIST_DIR}/CStatic.cc
  ${CMAKE_CURRENT_LIST_DIR}/CEdit.cc
  ${CMAKE_CURRENT_LIST_DIR}/CListBox.cc
  ${CMAKE_CURRENT_LIST_DIR}/CToolTipCtrl.cc
  ${CMAKE_CURRENT_LIST_DIR}/CMenu.cc
  ${CMAKE_CURRENT_LIST_DIR}/CColorDialog.cc
)
target_link_libraries(platform_ctl_basic PUBLIC platform_wnd platform_gdi platform_base
  PRIVATE PkgConfig::LIBXML2)
