tavrel_add_benchmark(output_bench SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/output_bench.cpp LIBS Tavrel::Output)
