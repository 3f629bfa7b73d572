# Crash handler, audio utilities, animated images and the outside player launcher.
target_sources(shell PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/AudioDevices.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CAudioConfig.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CFlashPlayer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CGifImage.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CWavePlayer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CrashHandler.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CrashWriter.cpp
)
target_link_libraries(shell PUBLIC platform_media platform_wnd platform_gdi)
