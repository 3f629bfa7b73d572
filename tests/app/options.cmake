# The options dialog, its pages and its avatar picker, against the build's default site with
# private user folders.
plinovo_test(options_tests
  ${CMAKE_CURRENT_LIST_DIR}/options_dialog_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/options_pages_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/options_profile_test.cpp
)
target_link_libraries(options_tests PRIVATE plinovo_app)
target_compile_definitions(options_tests PRIVATE
  PLINOVO_TEST_APP_DIR="${CMAKE_BINARY_DIR}/app"
  PLINOVO_TEST_OUTPUT_DIR="${CMAKE_CURRENT_BINARY_DIR}/app")
if(TARGET plinovo_data)
  add_dependencies(options_tests plinovo_data)
endif()
