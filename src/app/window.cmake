# The Qt main window (tavrel_window) and the `tavrel` program; the core's
# handlers do the work, the window only shows it.
find_package(Qt6 6.2 REQUIRED COMPONENTS Widgets)

add_library(tavrel_window STATIC main_window.h main_window.cpp)
add_library(Tavrel::Window ALIAS tavrel_window)
set_target_properties(tavrel_window PROPERTIES AUTOMOC ON)
target_link_libraries(tavrel_window PUBLIC Tavrel::App Qt6::Widgets PRIVATE Tavrel::About)

add_executable(tavrel main.cpp)
target_link_libraries(tavrel PRIVATE Tavrel::Window Tavrel::About Tavrel::App Tavrel::Design Tavrel::Output
                                     Tavrel::Version)
install(TARGETS tavrel RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
