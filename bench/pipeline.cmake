# The run's hot paths at scale: JSON design text to design, the library walks
# and the whole run on a design in memory.
tavrel_add_benchmark(pipeline_bench
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/pipeline_bench.cpp
  LIBS Tavrel::App Tavrel::Design Tavrel::DesignJson)
