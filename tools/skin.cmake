# The default site next to the program: data/'s configuration files go into the program's
# folder (build/app), and the skin generator draws the skin pictures (and writes the voice
# wizard's test sound) into the current site's skin folder, which lies below the folder above the program's folder as "config.xml" says.
add_executable(skingen
  ${CMAKE_CURRENT_LIST_DIR}/skingen/main.cc
  ${CMAKE_CURRENT_LIST_DIR}/skingen/Draw.cc
  ${CMAKE_CURRENT_LIST_DIR}/skingen/OptionsSkin.cc
  ${CMAKE_CURRENT_LIST_DIR}/skingen/BmpWriter.cc
  ${CMAKE_CURRENT_LIST_DIR}/skingen/GifWriter.cc
  ${CMAKE_CURRENT_LIST_DIR}/skingen/WavWriter.cc
  ${CMAKE_CURRENT_LIST_DIR}/skingen/SkinTable.cc
  ${CMAKE_CURRENT_LIST_DIR}/skingen/RoomFrameSkin.cc
  ${CMAKE_CURRENT_LIST_DIR}/skingen/ChatToolSkin.cc
  ${CMAKE_CURRENT_LIST_DIR}/skingen/MediaSkin.cc
  ${CMAKE_CURRENT_LIST_DIR}/skingen/MikeSkin.cc
  ${CMAKE_CURRENT_LIST_DIR}/skingen/MikeSlotSkin.cc
  ${CMAKE_CURRENT_LIST_DIR}/skingen/ZoneSkin.cc
  ${CMAKE_CURRENT_LIST_DIR}/skingen/ChatInputSkin.cc
  ${CMAKE_CURRENT_LIST_DIR}/skingen/MemberSkin.cc
  ${CMAKE_CURRENT_LIST_DIR}/skingen/ChatLineSkin.cc
)
target_link_libraries(skingen PRIVATE platform_gdi)

set(PLINOVO_APP_DIR ${CMAKE_BINARY_DIR}/app)
set(PLINOVO_DATA_FILES config.xml textResource.xml strings.xml)

# The skin folder of the current site (flag="1"), read from config.xml so the two never differ.
file(READ ${CMAKE_SOURCE_DIR}/data/config.xml PLINOVO_CONFIG_XML)
string(REGEX MATCH "<[A-Za-z]+ [^>]*flag=\"1\"[^>]*>" PLINOVO_CURRENT_SITE "${PLINOVO_CONFIG_XML}")
string(REGEX MATCH "skinpath=\"([^\"]*)\"" _skinpath "${PLINOVO_CURRENT_SITE}")
set(PLINOVO_SKIN_PATH "${CMAKE_MATCH_1}")
string(REGEX MATCH "name=\"([^\"]*)\"" _series "${PLINOVO_CONFIG_XML}")
string(REGEX MATCH " id=\"([^\"]*)\"" _site "${PLINOVO_CURRENT_SITE}")
set(PLINOVO_SITE_ID "${CMAKE_MATCH_1}")
if(PLINOVO_SKIN_PATH STREQUAL "")
  message(FATAL_ERROR "data/config.xml names no skin folder for its current site")
endif()
string(REPLACE "\\" "/" PLINOVO_SKIN_PATH "${PLINOVO_SKIN_PATH}")
set(PLINOVO_SKIN_DIR ${CMAKE_BINARY_DIR}/${PLINOVO_SKIN_PATH})
set_property(GLOBAL PROPERTY PLINOVO_SKIN_DIR ${PLINOVO_SKIN_DIR})

set(_data_outputs)
foreach(file ${PLINOVO_DATA_FILES})
  add_custom_command(
    OUTPUT ${PLINOVO_APP_DIR}/${file}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${PLINOVO_APP_DIR}
    COMMAND ${CMAKE_COMMAND} -E copy_if_different ${CMAKE_SOURCE_DIR}/data/${file}
            ${PLINOVO_APP_DIR}/${file}
    DEPENDS ${CMAKE_SOURCE_DIR}/data/${file}
    COMMENT "Copying data/${file} next to the program")
  list(APPEND _data_outputs ${PLINOVO_APP_DIR}/${file})
endforeach()

add_custom_command(
  OUTPUT ${PLINOVO_SKIN_DIR}/skin/.generated ${PLINOVO_SKIN_DIR}/Sound/sound.wav
  COMMAND skingen ${PLINOVO_SKIN_DIR} ${PLINOVO_APP_DIR}/res
  COMMAND ${CMAKE_COMMAND} -E touch ${PLINOVO_SKIN_DIR}/skin/.generated
  DEPENDS skingen
  COMMENT "Drawing the default skin into ${PLINOVO_SKIN_DIR}/skin")

# The site's own data files beside its skin pictures.
add_custom_command(
  OUTPUT ${PLINOVO_SKIN_DIR}/imageheader/imageheader.xml
  COMMAND ${CMAKE_COMMAND} -E make_directory ${PLINOVO_SKIN_DIR}/imageheader
  COMMAND ${CMAKE_COMMAND} -E copy_if_different ${CMAKE_SOURCE_DIR}/data/site/imageheader.xml
          ${PLINOVO_SKIN_DIR}/imageheader/imageheader.xml
  DEPENDS ${CMAKE_SOURCE_DIR}/data/site/imageheader.xml
  COMMENT "Copying the site's avatar groups next to its pictures")
list(APPEND _data_outputs ${PLINOVO_SKIN_DIR}/imageheader/imageheader.xml)

# The room's enter lines (plain) and colour words (enciphered as the room reads them).
add_custom_command(
  OUTPUT ${PLINOVO_SKIN_DIR}/head/enterroomtip.xml
  COMMAND ${CMAKE_COMMAND} -E make_directory ${PLINOVO_SKIN_DIR}/head
  COMMAND ${CMAKE_COMMAND} -E copy_if_different ${CMAKE_SOURCE_DIR}/data/site/enterroomtip.xml
          ${PLINOVO_SKIN_DIR}/head/enterroomtip.xml
  DEPENDS ${CMAKE_SOURCE_DIR}/data/site/enterroomtip.xml
  COMMENT "Copying the site's enter lines next to its pictures")
list(APPEND _data_outputs ${PLINOVO_SKIN_DIR}/head/enterroomtip.xml)
# The member list's badge table beside its pictures.
add_custom_command(
  OUTPUT ${PLINOVO_SKIN_DIR}/head/head.xml
  COMMAND ${CMAKE_COMMAND} -E make_directory ${PLINOVO_SKIN_DIR}/head
  COMMAND ${CMAKE_COMMAND} -E copy_if_different ${CMAKE_SOURCE_DIR}/data/site/head.xml
          ${PLINOVO_SKIN_DIR}/head/head.xml
  DEPENDS ${CMAKE_SOURCE_DIR}/data/site/head.xml
  COMMENT "Copying the site's badge table next to its pictures")
list(APPEND _data_outputs ${PLINOVO_SKIN_DIR}/head/head.xml)
add_executable(cryptgen ${CMAKE_CURRENT_LIST_DIR}/cryptgen/main.cc)
target_link_libraries(cryptgen PRIVATE shell)
add_custom_command(
  OUTPUT ${PLINOVO_SKIN_DIR}/colorword/colorword.xml
  COMMAND cryptgen ${CMAKE_SOURCE_DIR}/data/site/colorword.xml
          ${PLINOVO_SKIN_DIR}/colorword/colorword.xml
  DEPENDS cryptgen ${CMAKE_SOURCE_DIR}/data/site/colorword.xml
  COMMENT "Enciphering the site's colour words next to its pictures")
list(APPEND _data_outputs ${PLINOVO_SKIN_DIR}/colorword/colorword.xml)
# The default site's emoticons: the catalogue enciphered as the client reads it, and its pictures,
# in the series folder's "Face" folder.
add_executable(facegen
  ${CMAKE_CURRENT_LIST_DIR}/facegen/main.cc
  ${CMAKE_CURRENT_LIST_DIR}/skingen/BmpWriter.cc
  ${CMAKE_CURRENT_LIST_DIR}/skingen/GifWriter.cc
)
target_link_libraries(facegen PRIVATE shell platform_gdi)
string(REGEX MATCH "<SiteSeries name=\"([^\"]*)\"" _series_tag "${PLINOVO_CONFIG_XML}")
set(PLINOVO_FACE_DIR ${CMAKE_BINARY_DIR}/${CMAKE_MATCH_1}/Face)
add_custom_command(
  OUTPUT ${PLINOVO_FACE_DIR}/face.xml
  COMMAND facegen ${CMAKE_SOURCE_DIR}/data/site/face.xml ${PLINOVO_FACE_DIR}
  DEPENDS facegen ${CMAKE_SOURCE_DIR}/data/site/face.xml
  COMMENT "Writing the default site's emoticons into ${PLINOVO_FACE_DIR}")
list(APPEND _data_outputs ${PLINOVO_FACE_DIR}/face.xml)
# The default site's gift catalogue in the series folder's "gift" folder.
get_filename_component(PLINOVO_GIFT_DIR ${PLINOVO_FACE_DIR}/../gift ABSOLUTE)
add_custom_command(
  OUTPUT ${PLINOVO_GIFT_DIR}/gift.xml
  COMMAND ${CMAKE_COMMAND} -E make_directory ${PLINOVO_GIFT_DIR}
  COMMAND ${CMAKE_COMMAND} -E copy_if_different ${CMAKE_SOURCE_DIR}/data/site/gift.xml
          ${PLINOVO_GIFT_DIR}/gift.xml
  DEPENDS ${CMAKE_SOURCE_DIR}/data/site/gift.xml
  COMMENT "Copying the default site's gift catalogue into ${PLINOVO_GIFT_DIR}")
list(APPEND _data_outputs ${PLINOVO_GIFT_DIR}/gift.xml)
add_executable(giftgen
  ${CMAKE_CURRENT_LIST_DIR}/giftgen/main.cc
  ${CMAKE_CURRENT_LIST_DIR}/skingen/BmpWriter.cc
  ${CMAKE_CURRENT_LIST_DIR}/skingen/GifWriter.cc
  ${CMAKE_CURRENT_LIST_DIR}/skingen/SealPicture.cc
)
target_link_libraries(giftgen PRIVATE shell platform_gdi)
add_custom_command(
  OUTPUT ${PLINOVO_GIFT_DIR}/.generated
  COMMAND giftgen ${CMAKE_SOURCE_DIR}/data/site/gift.xml ${PLINOVO_GIFT_DIR}
  COMMAND ${CMAKE_COMMAND} -E touch ${PLINOVO_GIFT_DIR}/.generated
  DEPENDS giftgen ${CMAKE_SOURCE_DIR}/data/site/gift.xml
  COMMENT "Drawing the default site's gift pictures into ${PLINOVO_GIFT_DIR}")
list(APPEND _data_outputs ${PLINOVO_GIFT_DIR}/.generated)
# The site's seal catalogue, a picture "<id>.bmp" for each seal and its stamp "<id>_a.png", in
# its skin's "sign" folder.
add_custom_command(
  OUTPUT ${PLINOVO_SKIN_DIR}/sign/seal.xml
  COMMAND ${CMAKE_COMMAND} -E make_directory ${PLINOVO_SKIN_DIR}/sign
  COMMAND ${CMAKE_COMMAND} -E copy_if_different ${CMAKE_SOURCE_DIR}/data/site/seal.xml
          ${PLINOVO_SKIN_DIR}/sign/seal.xml
  COMMAND giftgen ${CMAKE_SOURCE_DIR}/data/site/seal.xml ${PLINOVO_SKIN_DIR}/sign
  DEPENDS giftgen ${CMAKE_SOURCE_DIR}/data/site/seal.xml
  COMMENT "Copying the site's seals and drawing their pictures and stamps into ${PLINOVO_SKIN_DIR}/sign")
list(APPEND _data_outputs ${PLINOVO_SKIN_DIR}/sign/seal.xml)

add_custom_target(plinovo_data ALL DEPENDS ${_data_outputs} ${PLINOVO_SKIN_DIR}/skin/.generated)
if(TARGET Plinovo)
  add_dependencies(Plinovo plinovo_data)
endif()
