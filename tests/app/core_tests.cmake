# The run-control core against the replacement library, through a recording port.
tavrel_add_test(app_core_test
  SOURCES app_core_test.cpp recording_port.h recording_port.cpp
  LIBS Tavrel::App Tavrel::Design)
