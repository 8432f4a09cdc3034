# The KiCad reader on a generated 50 MB board: lexing alone and building the
# whole design, beside copying and reading the same bytes.
tavrel_add_benchmark(kicad_bench
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/kicad_bench.cpp
  LIBS Tavrel::Design Tavrel::DesignKicad)
