# platform_ctl_html: the HTML view. The document (libxml2's HTML parser, kept the way
# document.write keeps it), styles, layout and painting through the gdi layer, page and image
# fetching with libcurl on a worker thread, the view window class and the CHtmlView wrapper.
add_library(platform_ctl_html STATIC
  html/html_scan.cc
  html/html_style.cc
  html/html_node.cc
  html/HtmlSource.cc
  html/HtmlDocument.cc
  html/HtmlLayout.cc
  html/html_selection.cc
  html/picture_fetch_plan.cc
  html/HtmlFetcher.cc
  html/html_url.cc
  html/html_image.cc
  html/HtmlView.cc
  html/CHtmlView.cc
)
target_link_libraries(platform_ctl_html
  PUBLIC platform_ctl_basic platform_wnd platform_gdi platform_base
  PRIVATE PkgConfig::LIBXML2 Threads::Threads
)
