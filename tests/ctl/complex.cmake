# Tests of platform_ctl_complex: headless controls driven by injected input.
plinovo_test(platform_ctl_complex_tests
  ${CMAKE_CURRENT_LIST_DIR}/complex/complex_controls_test.cc
  ${CMAKE_CURRENT_LIST_DIR}/complex/rich_edit_test.cc
  ${CMAKE_CURRENT_LIST_DIR}/complex/file_chooser_test.cc
  ${CMAKE_CURRENT_LIST_DIR}/complex/picture_file_loader_test.cc
)
target_link_libraries(platform_ctl_complex_tests PRIVATE platform_ctl_complex)
