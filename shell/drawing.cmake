# Drawing and window-shaping helpers, the font creator, the bitmap pool, the registry key and
# what the toolkit uses of the main window. They draw with the GDI layer and shape windows, so
# the shell library links the drawing and window layers from here on.
target_sources(shell PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/BitmapPool.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CFontCreator.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CRegisterKey.cpp
  ${CMAKE_CURRENT_LIST_DIR}/DrawUtil.cpp
  ${CMAKE_CURRENT_LIST_DIR}/LobbyServices.cpp
  ${CMAKE_CURRENT_LIST_DIR}/WindowRegion.cpp
)
target_link_libraries(shell PUBLIC platform_gdi platform_wnd)
