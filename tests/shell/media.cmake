# Tests of the crash handler, the audio utilities, animated images and the player launcher.
plinovo_test(shell_media_tests
  ${CMAKE_CURRENT_LIST_DIR}/CAudioConfigTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CWavePlayerTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CGifImageTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PictureReadersTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CFlashPlayerTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CrashHandlerTest.cpp
)
# giflib's encoder writes the animations of the disposal test.
find_package(GIF REQUIRED)
target_link_libraries(shell_media_tests PRIVATE shell platform_media platform_wnd platform_gdi
                      platform_ctl_complex PkgConfig::PICTURE_ENCODERS GIF::GIF)
add_dependencies(shell_media_tests media_arg_recorder)
target_compile_definitions(shell_media_tests PRIVATE
  MEDIA_ARG_RECORDER="$<TARGET_FILE:media_arg_recorder>")

# A program that crashes on purpose, and the crash-report program that completes its report.
add_executable(crash_victim ${CMAKE_CURRENT_LIST_DIR}/crash_victim.cpp)
target_link_libraries(crash_victim PRIVATE shell)
add_dependencies(shell_media_tests crash_victim crash_dumper)
target_compile_definitions(shell_media_tests PRIVATE
  CRASH_VICTIM="$<TARGET_FILE:crash_victim>"
  CRASH_DUMPER="$<TARGET_FILE:crash_dumper>"
  CRASH_VICTIM_SOURCE="${CMAKE_CURRENT_LIST_DIR}/crash_victim.cpp")
