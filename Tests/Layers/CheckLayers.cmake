cmake_minimum_required(VERSION 3.25)
# Fails when a file of a lower layer includes a layer above it or a Qt
# Widgets header, or a folder includes one it must not reach. Run by ctest:
#   cmake -DROOT=<source dir> -DWIDGETS_DIR=<QtWidgets include dir> -P CheckLayers.cmake
#
# Layers, bottom up: Foundation < Platform < Zephlet/Core < Zephlet/Text <
# the rest of the program. A layer may include itself and the layers below.
# Zephlet/Scene (the values the reader, the painting and the watch share:
# segments, frames, the watched window, the move predictor) stands on
# Foundation alone.

set(LAYERS
  "Sources/Foundation|Foundation/"
  "Sources/Platform|Foundation/,Platform/"
  "Sources/Zephlet/Core|Foundation/,Platform/,Zephlet/Core/"
  "Sources/Zephlet/Text|Foundation/,Platform/,Zephlet/Core/,Zephlet/Text/"
  "Sources/Zephlet/Scene|Foundation/,Zephlet/Scene/")

# Folders of the program kept from reaching others: "folder|prefixes" never
# included there. Every subsystem is wired by the delegate and never
# reaches it (added below); the capture view is used by the screen
# translation session and never reaches that session; the bar reaches the
# paste box's model through its hooks, never the session that calls them;
# the watch reaches the reader and the painting through the interfaces they
# own, and neither of them reaches the watch.
set(FORBIDDEN
  "Sources/Zephlet/CaptureView|Zephlet/Screen/"
  "Sources/Zephlet/Painting|Zephlet/Watch/"
  "Sources/Zephlet/Reading|Zephlet/Watch/"
  "Sources/Zephlet/Bar|Zephlet/PasteBox/PasteBoxSession")
file(GLOB subsystems LIST_DIRECTORIES true RELATIVE "${ROOT}" "${ROOT}/Sources/Zephlet/*")
foreach(dir IN LISTS subsystems)
  if(IS_DIRECTORY "${ROOT}/${dir}" AND NOT dir STREQUAL "Sources/Zephlet/App")
    list(APPEND FORBIDDEN "${dir}|Zephlet/App/")
  endif()
endforeach()

# Every header name Qt Widgets installs (QWidget, QLabel, qwidget.h, ...).
file(GLOB widget_headers RELATIVE "${WIDGETS_DIR}" "${WIDGETS_DIR}/*")
if(NOT widget_headers)
  message(FATAL_ERROR "no Qt Widgets headers found in '${WIDGETS_DIR}'")
endif()
list(REMOVE_ITEM widget_headers QtWidgets QtWidgetsDepends QtWidgetsVersion)

set(failures "")

# The headers and sources under `dir`, relative to ROOT, in `files`.
function(scan dir)
  file(GLOB_RECURSE found "${ROOT}/${dir}/*.h" "${ROOT}/${dir}/*.cpp")
  set(files "")
  foreach(file IN LISTS found)
    file(RELATIVE_PATH shown "${ROOT}" "${file}")
    list(APPEND files "${shown}")
  endforeach()
  set(files "${files}" PARENT_SCOPE)
endfunction()

# Whether `target` starts with one of `prefixes`.
function(starts_with target prefixes out)
  set(hit FALSE)
  foreach(prefix IN LISTS prefixes)
    string(FIND "${target}" "${prefix}" at)
    if(at EQUAL 0)
      set(hit TRUE)
    endif()
  endforeach()
  set(${out} ${hit} PARENT_SCOPE)
endfunction()

# A layer's rule: prefixes allowed, anything else refused, and no widgets.
# A folder's rule: prefixes refused.
set(rules "")
foreach(layer IN LISTS LAYERS)
  list(APPEND rules "allow|${layer}")
endforeach()
foreach(rule IN LISTS FORBIDDEN)
  list(APPEND rules "refuse|${rule}")
endforeach()

foreach(rule IN LISTS rules)
  string(REPLACE "|" ";" parts "${rule}")
  string(REPLACE "," ";" parts "${parts}")
  list(GET parts 0 mode)
  list(GET parts 1 dir)
  list(SUBLIST parts 2 -1 prefixes)
  scan("${dir}")
  foreach(shown IN LISTS files)
    file(STRINGS "${ROOT}/${shown}" includes REGEX "^[ \t]*#[ \t]*include")
    foreach(line IN LISTS includes)
      if(line MATCHES "#[ \t]*include[ \t]*\"([^\"]+)\"")
        set(target "${CMAKE_MATCH_1}")
        # Generated files (moc output) sit beside their source.
        if(target MATCHES "^moc_|\\.moc$")
          continue()
        endif()
        starts_with("${target}" "${prefixes}" listed)
        if(mode STREQUAL "allow" AND NOT listed)
          string(APPEND failures "${shown}: includes \"${target}\" from a layer above\n")
        elseif(mode STREQUAL "refuse" AND listed)
          string(APPEND failures "${shown}: includes \"${target}\", which ${dir} must not reach\n")
        endif()
      elseif(mode STREQUAL "allow" AND line MATCHES "#[ \t]*include[ \t]*<([^>]+)>")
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
