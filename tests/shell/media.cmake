# Tests of the crash handler, the audio utilities, animated images and the player launcher.
plinovo_test(shell_media_tests
  ${CMAKE_CURRENT_LIST_DIR}/CAudioConfigTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CWavePlayerTest.cpp
)
target_link_libraries(shell_media_tests PRIVATE shell platform_media)
