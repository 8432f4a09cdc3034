# Bad inputs, output faults and the edges of the data model, end to end through
# the built tavrel-cli (included from tests/cli/CMakeLists.txt).
tavrel_add_test(hardening_test SOURCES hardening_test.cpp LIBS Tavrel::Output Tavrel::TestSupport)
target_compile_definitions(hardening_test PRIVATE TAVREL_CLI="$<TARGET_FILE:tavrel-cli>")
add_dependencies(hardening_test tavrel-cli)
