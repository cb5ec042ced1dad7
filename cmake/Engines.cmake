# Engines (CLD2, Apertium helpers, Tesseract) are linked here as they arrive.

# X11 (window list, active window) through the connection Qt already holds.
pkg_check_modules(XCB REQUIRED IMPORTED_TARGET xcb)
target_link_libraries(zephlet_lib PUBLIC PkgConfig::XCB)
