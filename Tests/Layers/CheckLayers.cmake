cmake_minimum_required(VERSION 3.25)
# Fails when a file of a lower layer includes a layer above it or a Qt
# Widgets header. Run by ctest:
#   cmake -DROOT=<source dir> -DWIDGETS_DIR=<QtWidgets include dir> -P CheckLayers.cmake
#
# Layers, bottom up: Foundation < Platform < Zephlet/Core < Zephlet/Text <
# the rest of the program. A layer may include itself and the layers below.
# Zephlet/Motion (the move predictor the watch and the painting share)
# stands on Foundation alone.

set(LAYERS
  "Sources/Foundation|Foundation/"
  "Sources/Platform|Foundation/,Platform/"
  "Sources/Zephlet/Core|Foundation/,Platform/,Zephlet/Core/"
  "Sources/Zephlet/Text|Foundation/,Platform/,Zephlet/Core/,Zephlet/Text/"
  "Sources/Zephlet/Motion|Foundation/,Zephlet/Motion/")

# Every header name Qt Widgets installs (QWidget, QLabel, qwidget.h, ...).
file(GLOB widget_headers RELATIVE "${WIDGETS_DIR}" "${WIDGETS_DIR}/*")
if(NOT widget_headers)
  message(FATAL_ERROR "no Qt Widgets headers found in '${WIDGETS_DIR}'")
endif()
list(REMOVE_ITEM widget_headers QtWidgets QtWidgetsDepends QtWidgetsVersion)

set(failures "")
foreach(layer IN LISTS LAYERS)
  string(REPLACE "|" ";" parts "${layer}")
  string(REPLACE "," ";" parts "${parts}")
  list(GET parts 0 dir)
  list(SUBLIST parts 1 -1 allowed)
  file(GLOB_RECURSE files "${ROOT}/${dir}/*.h" "${ROOT}/${dir}/*.cpp")
  foreach(file IN LISTS files)
    file(STRINGS "${file}" includes REGEX "^[ \t]*#[ \t]*include")
    file(RELATIVE_PATH shown "${ROOT}" "${file}")
    foreach(line IN LISTS includes)
      if(line MATCHES "#[ \t]*include[ \t]*\"([^\"]+)\"")
        set(target "${CMAKE_MATCH_1}")
        # Generated files (moc output) sit beside their source.
        if(target MATCHES "^moc_|\\.moc$")
          continue()
        endif()
        set(ok FALSE)
        foreach(prefix IN LISTS allowed)
          string(FIND "${target}" "${prefix}" at)
          if(at EQUAL 0)
            set(ok TRUE)
          endif()
        endforeach()
        if(NOT ok)
          string(APPEND failures "${shown}: includes \"${target}\" from a layer above\n")
        endif()
      elseif(line MATCHES "#[ \t]*include[ \t]*<([^>]+)>")
        set(target "${CMAKE_MATCH_1}")
        string(REGEX REPLACE "^QtWidgets/" "" bare "${target}")
        if(target MATCHES "^QtWidgets" OR bare IN_LIST widget_headers)
          string(APPEND failures "${shown}: includes the widget header <${target}>\n")
        endif()
      endif()
    endforeach()
  endforeach()
endforeach()

if(failures)
  message(FATAL_ERROR "Layering broken:\n${failures}")
endif()
message(STATUS "Layers hold")
