tavrel_add_test(table_test
  SOURCES component_table_test.cpp refdes_order_test.cpp
  LIBS Tavrel::Table)
