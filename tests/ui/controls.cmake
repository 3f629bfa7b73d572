# Tests of ui_controls: the skinned controls headless, on the virtual clock.
plinovo_test(ui_controls_tests
  ${CMAKE_CURRENT_LIST_DIR}/controls/SkinScrollTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/controls/TreeCtrlExTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/controls/GiftCountPhrasesTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/controls/RichEditExTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/controls/ComboListTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/controls/ListKeysInDialogsTest.cpp
)
target_link_libraries(ui_controls_tests PRIVATE ui_controls)
