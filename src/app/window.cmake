# The Qt main window (tavrel_window) and the `tavrel` program; the core's
# handlers do the work, the window only shows it.
find_package(Qt6 6.2 REQUIRED COMPONENTS Widgets)

add_library(tavrel_window STATIC main_window.h main_window.cpp)
add_library(Tavrel::Window ALIAS tavrel_window)
set_target_properties(tavrel_window PROPERTIES AUTOMOC ON)
target_link_libraries(tavrel_window PUBLIC Tavrel::App Qt6::Widgets PRIVATE Tavrel::About)

add_executable(tavrel main.cpp)
target_link_libraries(tavrel PRIVATE Tavrel::Window Tavrel::About Tavrel::App Tavrel::Design Tavrel::Output
                                     Tavrel::Version Tavrel::PreviewWindow)
install(TARGETS tavrel RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# Desktop integration: the entry that opens KiCad boards and Tavrel designs, the
# icon at the sizes desktops look for, and the file types.
set(TAVREL_RESOURCES ${PROJECT_SOURCE_DIR}/resources)
install(FILES ${TAVREL_RESOURCES}/tavrel.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${TAVREL_RESOURCES}/tavrel.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
foreach(side 16 32 48 64 128 256)
  install(FILES ${TAVREL_RESOURCES}/icons/tavrel-${side}.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${side}x${side}/apps RENAME tavrel.png)
endforeach()
install(FILES ${TAVREL_RESOURCES}/tavrel-mime.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/mime/packages
        RENAME tavrel.xml)
# Desktops read caches of these folders; refresh them when installing into the
# live system (a staged DESTDIR install leaves that to the package's triggers).
install(CODE "set(TAVREL_DATADIR \"${CMAKE_INSTALL_DATADIR}\")")
install(CODE [[
  if(NOT DEFINED ENV{DESTDIR} OR "$ENV{DESTDIR}" STREQUAL "")
    set(share "${TAVREL_DATADIR}")
    if(NOT IS_ABSOLUTE "${share}")
      set(share "${CMAKE_INSTALL_PREFIX}/${share}")
    endif()
    find_program(TAVREL_UPDATE_MIME update-mime-database)
    find_program(TAVREL_UPDATE_DESKTOP update-desktop-database)
    find_program(TAVREL_UPDATE_ICONS gtk-update-icon-cache)
    if(TAVREL_UPDATE_MIME)
      execute_process(COMMAND ${TAVREL_UPDATE_MIME} "${share}/mime" OUTPUT_QUIET ERROR_QUIET)
    endif()
    if(TAVREL_UPDATE_DESKTOP)
      execute_process(COMMAND ${TAVREL_UPDATE_DESKTOP} -q "${share}/applications" OUTPUT_QUIET ERROR_QUIET)
    endif()
    if(TAVREL_UPDATE_ICONS)
      execute_process(COMMAND ${TAVREL_UPDATE_ICONS} -q -t "${share}/icons/hicolor" OUTPUT_QUIET ERROR_QUIET)
    endif()
  endif()
]])
