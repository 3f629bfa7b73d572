# Tests of ui_buttons: skinned buttons, the owner-drawn list, the splitter, the hyperlink.
plinovo_test(ui_buttons_tests
  ${CMAKE_CURRENT_LIST_DIR}/SkinButtonTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SkinListTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SplitterLinkTest.cpp
)
target_link_libraries(ui_buttons_tests PRIVATE ui_buttons)
