# Tests of the crash handler, the audio utilities, animated images and the player launcher.
plinovo_test(shell_media_tests
  ${CMAKE_CURRENT_LIST_DIR}/CAudioConfigTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CWavePlayerTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CGifImageTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CFlashPlayerTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CrashHandlerTest.cpp
)
target_link_libraries(shell_media_tests PRIVATE shell platform_media platform_wnd platform_gdi)
add_dependencies(shell_media_tests media_arg_recorder)
target_compile_definitions(shell_media_tests PRIVATE
  MEDIA_ARG_RECORDER="$<TARGET_FILE:media_arg_recorder>")
