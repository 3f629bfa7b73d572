# Tests of platform_ctl_basic: headless controls driven by injected input.
plinovo_test(platform_ctl_basic_tests
  ${CMAKE_CURRENT_LIST_DIR}/button_static_test.cc
  ${CMAKE_CURRENT_LIST_DIR}/edit_test.cc
  ${CMAKE_CURRENT_LIST_DIR}/listbox_test.cc
  ${CMAKE_CURRENT_LIST_DIR}/services_test.cc
  ${CMAKE_CURRENT_LIST_DIR}/plain_string_table_test.cc
  ${CMAKE_CURRENT_LIST_DIR}/popup_menu_window_test.cc
  ${CMAKE_CURRENT_LIST_DIR}/tooltip_window_test.cc
  ${CMAKE_CURRENT_LIST_DIR}/message_box_window_test.cc
  ${CMAKE_CURRENT_LIST_DIR}/color_dialog_test.cc
)
target_link_libraries(platform_ctl_basic_tests PRIVATE platform_ctl_basic PkgConfig::LIBXML2)
target_compile_definitions(platform_ctl_basic_tests PRIVATE PLINOVO_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
