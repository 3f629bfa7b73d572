# platform_ctl_complex: the rich edit, combo box, list view with header, tree, scroll bar,
# slider and image list.
add_library(platform_ctl_complex STATIC
  ${CMAKE_CURRENT_LIST_DIR}/complex_util.cc
  ${CMAKE_CURRENT_LIST_DIR}/CImageList.cc
  ${CMAKE_CURRENT_LIST_DIR}/tree_view.cc
  ${CMAKE_CURRENT_LIST_DIR}/CTreeCtrl.cc
  ${CMAKE_CURRENT_LIST_DIR}/header_ctrl.cc
  ${CMAKE_CURRENT_LIST_DIR}/CHeaderCtrl.cc
  ${CMAKE_CURRENT_LIST_DIR}/list_view.cc
  ${CMAKE_CURRENT_LIST_DIR}/CListCtrl.cc
  ${CMAKE_CURRENT_LIST_DIR}/combo_box.cc
  ${CMAKE_CURRENT_LIST_DIR}/CComboBox.cc
  ${CMAKE_CURRENT_LIST_DIR}/scroll_bar.cc
  ${CMAKE_CURRENT_LIST_DIR}/CScrollBar.cc
  ${CMAKE_CURRENT_LIST_DIR}/track_bar.cc
  ${CMAKE_CURRENT_LIST_DIR}/CSliderCtrl.cc
  ${CMAKE_CURRENT_LIST_DIR}/FacePicture.cc
  ${CMAKE_CURRENT_LIST_DIR}/PictureFileLoader.cc
  ${CMAKE_CURRENT_LIST_DIR}/rich_edit.cc
  ${CMAKE_CURRENT_LIST_DIR}/CRichEditCtrl.cc
  ${CMAKE_CURRENT_LIST_DIR}/file_chooser.cc
)
target_link_libraries(platform_ctl_complex PUBLIC platform_ctl_basic platform_wnd platform_gdi)
