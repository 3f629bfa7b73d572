# ui_bases: the double-buffered DC, pooled bitmaps, the resizable window base and the skinned
# dialog bases. The window base needs the resources of the base controls (the application
# icon); the dialog bases need the skinned buttons, so they join once those exist.
add_library(ui_bases STATIC
  ${CMAKE_CURRENT_LIST_DIR}/CBitmapEx.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CPaintedFrames.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CSkinDC.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SkinPaths.cpp
  ${CMAKE_CURRENT_LIST_DIR}/TreeItemData.cpp
)
target_link_libraries(ui_bases PUBLIC shell platform_wnd platform_gdi)
if(EXISTS ${CMAKE_SOURCE_DIR}/platform/ctl/resource.h)
  target_sources(ui_bases PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/CKtvBaseDlg.cpp
    ${CMAKE_CURRENT_LIST_DIR}/SkinFrame.cpp
    ${CMAKE_CURRENT_LIST_DIR}/SkinDialogActions.cpp
    ${CMAKE_CURRENT_LIST_DIR}/CBaseRoomAdminPage.cpp
  )
  target_link_libraries(ui_bases PUBLIC $<TARGET_NAME_IF_EXISTS:platform_ctl_basic>)
endif()
if(EXISTS ${CMAKE_CURRENT_LIST_DIR}/CSkinButton.h)
  target_sources(ui_bases PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/CBaseDlg.cpp
    ${CMAKE_CURRENT_LIST_DIR}/CChatroomBaseDlg.cpp
    ${CMAKE_CURRENT_LIST_DIR}/CBaseSignDlg.cpp
  )
  target_link_libraries(ui_bases PUBLIC $<TARGET_NAME_IF_EXISTS:ui_buttons>)
endif()
