# Reference points per pad shape, through the replacement library, with the
# tabulated ellipse sampling beside the direct formula.
tavrel_add_benchmark(geometry_bench
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/geometry_bench.cpp
  LIBS Tavrel::Geometry Tavrel::Design)
