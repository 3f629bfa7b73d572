# Tests of the HTML view: document tolerance, styles, layout pixels, links, navigation.
pkg_check_modules(HTMLVIEW_HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)

plinovo_test(platform_ctl_html_tests
  html/html_document_test.cc
  html/html_view_test.cc
  html/html_growth_test.cc
  html/html_selection_test.cc
  html/html_marquee_test.cc
  html/html_slicing_test.cc
  html/picture_fetch_plan_test.cc
)
target_link_libraries(platform_ctl_html_tests PRIVATE platform_ctl_html PkgConfig::HTMLVIEW_HTTPLIB
                      PkgConfig::PICTURE_ENCODERS)
