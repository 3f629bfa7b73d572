# Crash handler, audio utilities, animated images and the outside player launcher.
target_sources(shell PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/AudioDevices.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CAudioConfig.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CFlashPlayer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CGifImage.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CWavePlayer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CrashDump.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CrashDumpModule.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CrashHandler.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CrashLaunch.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CrashModules.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CrashReport.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CrashSignal.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CrashStack.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CrashThreads.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CrashWriter.cpp
)
target_link_libraries(shell PUBLIC platform_media platform_wnd platform_gdi)
