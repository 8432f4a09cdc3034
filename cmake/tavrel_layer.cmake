# tavrel_add_layer(name [ALIAS Alias] [QT] SOURCES ... [PUBLIC_LIBS ...] [PRIVATE_LIBS ...])
#
# Declares one layer: a STATIC library tavrel_<name> built from the files of its
# folder, with the namespaced alias Tavrel::<Alias> (default: <name> with its
# first letter upper-cased) that every other target links. Includes are written
# from src/ ("table/component_table.h"), so the folder of a header names its
# layer. QT turns on moc for the layer's QObject classes. Link PRIVATE unless a
# dependency shows in the layer's headers.
function(tavrel_add_layer name)
  cmake_parse_arguments(L "QT" "ALIAS" "SOURCES;PUBLIC_LIBS;PRIVATE_LIBS" ${ARGN})
  if(L_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "tavrel_add_layer(${name}): unknown arguments ${L_UNPARSED_ARGUMENTS}")
  endif()
  if(NOT L_ALIAS)
    string(SUBSTRING "${name}" 0 1 first)
    string(SUBSTRING "${name}" 1 -1 rest)
    string(TOUPPER "${first}" first)
    set(L_ALIAS "${first}${rest}")
  endif()
  set(target tavrel_${name})
  add_library(${target} STATIC ${L_SOURCES})
  add_library(Tavrel::${L_ALIAS} ALIAS ${target})
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${target} PUBLIC ${L_PUBLIC_LIBS} PRIVATE ${L_PRIVATE_LIBS})
  if(L_QT)
    set_target_properties(${target} PROPERTIES AUTOMOC ON)
  endif()
endfunction()
