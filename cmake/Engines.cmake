# Engines (CLD2, Apertium helpers, Tesseract) are linked here as they arrive.

# X11 (window list, active window) through the connection Qt already holds.
pkg_check_modules(XCB REQUIRED IMPORTED_TARGET xcb)
target_link_libraries(zephlet_lib PUBLIC PkgConfig::XCB)
# CLD2: the language recogniser behind Platform::LanguageRecognition on Linux.
find_path(CLD2_INCLUDE_DIR cld2/public/compact_lang_det.h REQUIRED)
find_library(CLD2_LIBRARY NAMES cld2 REQUIRED)
target_include_directories(zephlet_lib SYSTEM PRIVATE ${CLD2_INCLUDE_DIR})
target_link_libraries(zephlet_lib PUBLIC ${CLD2_LIBRARY})
# Tesseract 5 (with Leptonica): the text recogniser behind
# Platform::TextRecognitionEngine on Linux.
pkg_check_modules(TESSERACT REQUIRED IMPORTED_TARGET tesseract lept)
target_link_libraries(zephlet_lib PUBLIC PkgConfig::TESSERACT)
# The typing side on X11: hot-key grabs, XTest, XInput 2 raw keys, the
# keyboard map (XKB: every layout group and level), X-Resource (window
# owners); AT-SPI for other applications'
# fields (atspi-2 alone lacks gobject's symbols).
pkg_check_modules(X11KEYS REQUIRED IMPORTED_TARGET xcb-xinput xcb-xtest xcb-res xcb-keysyms xcb-xkb xkbcommon xkbcommon-x11)
# Overlays: whether a compositing manager runs (XFixes selection notices).
pkg_check_modules(X11OVERLAYS REQUIRED IMPORTED_TARGET xcb-xfixes)
# Screenshots without our own windows and window pictures for the watch:
# Composite (window pixmaps), MIT-SHM, DAMAGE (a window changed).
pkg_check_modules(X11CAPTURE REQUIRED IMPORTED_TARGET xcb-composite xcb-shm xcb-damage)
target_link_libraries(zephlet_lib PUBLIC PkgConfig::X11CAPTURE)
# Captures leave the program as PNG, encoded with libpng directly.
pkg_check_modules(PNG REQUIRED IMPORTED_TARGET libpng)
target_link_libraries(zephlet_lib PUBLIC PkgConfig::PNG)
pkg_check_modules(ATSPI REQUIRED IMPORTED_TARGET atspi-2 gobject-2.0)
target_link_libraries(zephlet_lib PUBLIC PkgConfig::X11KEYS PkgConfig::X11OVERLAYS PkgConfig::ATSPI)
# GSettings (the desktop's animation setting): gio's headers sit beside
# glib's, which AT-SPI's flags bring; only its library is added, so no
# compile line changes.
target_link_libraries(zephlet_lib PUBLIC gio-2.0)
# The input-method frameworks (Fcitx, IBus) answer over D-Bus.
find_package(Qt6 REQUIRED COMPONENTS DBus)
target_link_libraries(zephlet_lib PUBLIC Qt6::DBus)
# Voice: pocketsphinx (the on-device recogniser), libpulse (the microphone
# through the sound server), libsamplerate (resampling to the recogniser's
# rate).
# Debian's pocketsphinx.pc names a sphinxbase folder that does not exist, so
# the headers are found by hand; only Platform/Linux's recogniser includes
# them.
pkg_check_modules(VOICE REQUIRED IMPORTED_TARGET libpulse samplerate)
find_path(POCKETSPHINX_INCLUDE_DIR pocketsphinx.h PATH_SUFFIXES pocketsphinx REQUIRED)
find_path(SPHINXBASE_INCLUDE_DIR cmd_ln.h PATH_SUFFIXES sphinxbase x86_64-linux-gnu/sphinxbase REQUIRED)
find_library(POCKETSPHINX_LIBRARY pocketsphinx REQUIRED)
find_library(SPHINXBASE_LIBRARY sphinxbase REQUIRED)
target_include_directories(zephlet_lib SYSTEM PRIVATE ${POCKETSPHINX_INCLUDE_DIR} ${SPHINXBASE_INCLUDE_DIR})
target_link_libraries(zephlet_lib PUBLIC PkgConfig::VOICE ${POCKETSPHINX_LIBRARY} ${SPHINXBASE_LIBRARY})

# Loads a user's speech model in a process of its own before the program
# does (pocketsphinx ends the process on damaged model files).
add_executable(zephlet-speech-check Sources/Tools/zephlet-speech-check.cpp)
target_include_directories(zephlet-speech-check SYSTEM PRIVATE ${POCKETSPHINX_INCLUDE_DIR} ${SPHINXBASE_INCLUDE_DIR})
target_link_libraries(zephlet-speech-check PRIVATE ${POCKETSPHINX_LIBRARY} ${SPHINXBASE_LIBRARY})
add_dependencies(zephlet_lib zephlet-speech-check)
