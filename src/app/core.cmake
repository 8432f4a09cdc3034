# Start-up, the run and the ways out, free of any toolkit: the window and the
# command line drive it through the window port.
add_library(tavrel_app STATIC
  window_port.h
  elapsed_time.h elapsed_time.cpp
  status_throttle.h status_throttle.cpp
  app_core.h app_core.cpp
)
add_library(Tavrel::App ALIAS tavrel_app)
target_include_directories(tavrel_app PUBLIC ${PROJECT_SOURCE_DIR}/src)
target_link_libraries(tavrel_app
  PUBLIC Tavrel::Geometry Tavrel::Output Tavrel::Table Tavrel::Dbx
  # the programs that drive the core serve it the design through DesignLibrary
  Tavrel::Design
  PRIVATE Tavrel::Version)
