# The voice and video setup: level meter, voice test wizard, audio, mixer and video pages,
# the virtual-camera launcher and the host's line table. Hosted by the options dialog and the
# room's media dialog.
target_sources(plinovo_app PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/AudioLineTable.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CAudioPage.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CMediaWizardDlg.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CSoundPage.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CVideoPage.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CVideoPreview.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CVirtualCamList.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CWaveform.cpp
  ${CMAKE_CURRENT_LIST_DIR}/MediaPageDraw.cpp
)
target_link_libraries(plinovo_app PUBLIC platform_media)
