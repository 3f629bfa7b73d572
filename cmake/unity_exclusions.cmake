# Sources compiled on their own rather than in their target's batches: each defines a helper of
# its own under a name another file of the same target also uses, or includes system headers
# whose macros would leak into the next file of a batch. Pairs of "folder of the target's
# CMakeLists" and "source", both from the repository root.
set(plinovo_unity_exclusions
  app app/CExitDlg.cpp
  app app/CMsgBoxDlg.cpp
  app app/CServerDlg.cpp
  app app/HostFunctions.cpp
  client client/HeadImageTable.cpp
  client client/LobbySettings.cpp
  client client/RoomMediaDialog.cpp
  kycom kycom/msg/gep_body_room.cc
  lobby lobby/CLobbyWndNet.cpp
  lobby lobby/LobbyZones.cpp
  options options/CHeaderDlg.cpp
  options options/CMediaDlg.cpp
  options options/COptionDlg.cpp
  options options/CPwdsafePage.cpp
  platform/base platform/base/command_line.cc
  platform/base platform/base/registry.cc
  platform/ctl platform/ctl/CListBox.cc
  platform/ctl platform/ctl/CListCtrl.cc
  platform/ctl platform/ctl/CSliderCtrl.cc
  platform/ctl platform/ctl/clipboard.cc
  platform/ctl platform/ctl/combo_box.cc
  platform/ctl platform/ctl/edit_proc.cc
  platform/ctl platform/ctl/html/HtmlLayout.cc
  platform/ctl platform/ctl/html/HtmlView.cc
  platform/ctl platform/ctl/html/html_style.cc
  platform/ctl platform/ctl/html/html_url.cc
  platform/ctl platform/ctl/listbox_proc.cc
  platform/ctl platform/ctl/resource.cc
  platform/ctl platform/ctl/static_proc.cc
  platform/media platform/media/pulse_client.cc
  platform/media platform/media/codec_wire/video_codec.cc
  platform/media platform/media/v4l2_cameras.cc
  platform/media platform/media/wave_in.cc
  platform/present platform/present/desktop_shape.cc
  platform/present platform/present/desktop_stacking.cc
  platform/present platform/present/x11_connection.cc
  platform/present platform/present/display_loss.cc
  platform/present platform/present/desktop_title.cc
  platform/present platform/present/x11_shm_upload.cc
  platform/present platform/present/sdl_windows.cc
  platform/wnd platform/wnd/window_pos.cc
  room room/admin/CRoomBulletinPage.cpp
  room room/admin/CRoomKeyWordPage.cpp
  room room/admin/CRoomWelcomePage.cpp
  room room/admin/RoomPictureUpload.cpp
  room room/chat/CChatWnd.cpp
  room room/chat/CReplyDlg.cpp
  room room/chat/CToolBarWnd.cpp
  room room/core/CChatRoomWndBanner.cpp
  room room/core/CChatRoomWndGiftAnimation.cpp
  room room/core/CChatRoomWndGifts.cpp
  room room/core/CChatRoomWndMajor.cpp
  room room/core/CChatRoomWndMenus.cpp
  room room/core/CChatRoomWndMikes.cpp
  room room/core/CChatRoomWndPosts.cpp
  room room/core/RoomRequests.cpp
  room room/dialogs/CBroadOptionDlg.cpp
  room room/gifts/CGiftStatDlg.cpp
  room room/gifts/CICBMdlg.cpp
  room room/gifts/CSignDlg.cpp
  room room/gifts/CToolTextDlg.cpp
  room room/gifts/CWordBigGiftDlg.cpp
  room room/gifts/CWorldChatDlg.cpp
  room room/gifts/GiftCatalogue.cpp
  room room/gifts/WorldDialogParts.cpp
  room room/media/CAVToolDlg.cpp
  tests/ctl tests/ctl/html/html_growth_test.cc
  tests/ctl tests/ctl/html/html_marquee_test.cc
  tests/ctl tests/ctl/html/html_selection_test.cc
  tests/gdi tests/gdi/text_test.cc
  tests/kyupdate tests/kyupdate/heavy_download_test.cc
  tests/lobby tests/lobby/lobby_layout_test.cpp
  tests/lobby tests/lobby/lobby_startup_test.cpp
  tests/lobby tests/lobby/lobby_web_test.cpp
  tests/media tests/media/media_relay_test.cc
  tests/media tests/media/media_site_test.cc
  tests/media tests/media/v4l2_cameras_test.cc
  tests/options tests/options/video_page_test.cpp
  tests/present tests/present/window_tracker_test.cc
  tests/room tests/room/bulletin_horn_scenario_test.cpp
  tests/room tests/room/gift_dialogs_test.cpp
  tests/room tests/room/gift_records_scenario_test.cpp
  tests/room tests/room/horn_dialog_test.cpp
  tests/room tests/room/member_dialogs_test.cpp
  tests/room tests/room/member_panel_test.cpp
  tests/room tests/room/room_banner_test.cpp
  tests/room tests/room/room_chat_test.cpp
  tests/room tests/room/room_commands_test.cpp
  tests/room tests/room/room_frame_test.cpp
  tests/room tests/room/room_horn_test.cpp
  tests/room tests/room/room_notify_test.cpp
  tests/room tests/room/room_requests_test.cpp
  tests/room tests/room/room_session_test.cpp
  tests/room tests/room/seal_dialog_test.cpp
  tests/room tests/room/world_gifts_scenario_test.cpp
  tests/shell tests/shell/WindowRegionTest.cpp
  tests/ui tests/ui/controls/ComboListTest.cpp
  tests/ui tests/ui/controls/TreeCtrlExTest.cpp
  tools tools/skingen/GifWriter.cc
  tools tools/skingen/MediaSkin.cc
  tools tools/skingen/MemberSkin.cc
  tools tools/skingen/MikeSkin.cc
  tools tools/skingen/MikeSlotSkin.cc
  tools tools/skingen/RoomFrameSkin.cc
  tools tools/skingen/WavWriter.cc
  tools tools/skingen/ZoneSkin.cc
  tools/sitesim tools/sitesim/lobby_server.cc
)
while(plinovo_unity_exclusions)
  list(POP_FRONT plinovo_unity_exclusions folder source)
  set_source_files_properties(${CMAKE_SOURCE_DIR}/${source}
    DIRECTORY ${CMAKE_SOURCE_DIR}/${folder} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
endwhile()
