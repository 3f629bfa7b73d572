# Tests of the HTML chat view CHtmlCtrl: command words, link messages, writes, Backspace.
plinovo_test(ui_html_tests
  CHtmlCtrlTest.cpp
)
pkg_check_modules(UI_HTML_HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)
target_link_libraries(ui_html_tests PRIVATE ui_html shell PkgConfig::UI_HTML_HTTPLIB)
