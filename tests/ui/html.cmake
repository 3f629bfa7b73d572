# Tests of the HTML chat view CHtmlCtrl: command words, link messages, writes, Backspace.
plinovo_test(ui_html_tests
  CHtmlCtrlTest.cpp
)
target_link_libraries(ui_html_tests PRIVATE ui_html shell)
