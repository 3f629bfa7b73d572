# The voice and video setup: level meter, wizard, audio, mixer and video pages, the host's
# line table and the virtual-camera launcher, against the build's default site.
plinovo_test(media_setup_tests
  ${CMAKE_CURRENT_LIST_DIR}/audio_pages_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/level_meter_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/video_page_test.cpp
)
target_link_libraries(media_setup_tests PRIVATE plinovo_app)
target_compile_definitions(media_setup_tests PRIVATE
  PLINOVO_TEST_APP_DIR="${CMAKE_BINARY_DIR}/app"
  PLINOVO_TEST_OUTPUT_DIR="${CMAKE_CURRENT_BINARY_DIR}")
if(TARGET plinovo_data)
  add_dependencies(media_setup_tests plinovo_data)
endif()
