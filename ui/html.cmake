# ui_html: the HTML chat view CHtmlCtrl.
add_library(ui_html STATIC
  CHtmlCtrl.cpp
)
target_link_libraries(ui_html PUBLIC platform_ctl_html platform_wnd platform_gdi platform_base)
