# The component table and its designator ordering: plain C++, nothing of Qt, so
# the run, the writer and the command line can share it.
add_library(tavrel_table STATIC
  component_table.h component_table.cpp
  refdes_order.h refdes_order.cpp
)
add_library(Tavrel::Table ALIAS tavrel_table)
target_include_directories(tavrel_table PUBLIC ${PROJECT_SOURCE_DIR}/src)
