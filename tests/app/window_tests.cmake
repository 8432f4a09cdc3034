# The Qt main window, driven as a user would, on the offscreen platform.
find_package(Qt6 REQUIRED COMPONENTS Test)

add_executable(main_window_test main_window_test.cpp)
set_target_properties(main_window_test PROPERTIES AUTOMOC ON)
target_include_directories(main_window_test PRIVATE ${PROJECT_SOURCE_DIR}/tests)
target_compile_definitions(main_window_test PRIVATE TAVREL_TEST_DATA="${CMAKE_CURRENT_SOURCE_DIR}/data")
target_link_libraries(main_window_test PRIVATE Tavrel::Window Tavrel::About Tavrel::App Tavrel::Design Qt6::Test)
add_test(NAME main_window_test COMMAND main_window_test)
set_tests_properties(main_window_test PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen;LC_ALL=C.UTF-8")

# Not a test: renders the pictures of the documentation (tools/screenshots.sh).
add_executable(window_screenshots window_screenshots.cpp)
target_link_libraries(window_screenshots PRIVATE Tavrel::Window Tavrel::About Tavrel::App Tavrel::Design)
