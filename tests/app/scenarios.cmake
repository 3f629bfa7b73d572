# The lobby against the test site in this process (headless scenarios).
plinovo_test(lobby_scenario_tests
  ${CMAKE_CURRENT_LIST_DIR}/RecordingPlugin.cpp
  ${CMAKE_CURRENT_LIST_DIR}/MainWindowFixture.cpp
  ${CMAKE_CURRENT_LIST_DIR}/LobbyScenarioFixture.cpp
  ${CMAKE_CURRENT_LIST_DIR}/lobby_scenario_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/resource_scenario_test.cpp
)
target_link_libraries(lobby_scenario_tests PRIVATE plinovo_app sitesim_core)
target_compile_definitions(lobby_scenario_tests PRIVATE
  PLINOVO_TEST_APP_DIR="${CMAKE_BINARY_DIR}/app"
  PLINOVO_TEST_OUTPUT_DIR="${CMAKE_CURRENT_BINARY_DIR}"
  PLINOVO_TEST_PROGRAM="$<TARGET_FILE:Plinovo>")
add_dependencies(lobby_scenario_tests Plinovo)
if(TARGET plinovo_data)
  add_dependencies(lobby_scenario_tests plinovo_data)
endif()
