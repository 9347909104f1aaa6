# What `cmake --install` lays out under the prefix, and the Debian package made of it by CPack:
#   bin/quillvoce, libexec/quillvoce/ with whisper-cli, its libraries, its Vulkan backend ggml-vulkan.so
#   and quillvoce-graphics-devices (src/ and cmake/Recogniser.cmake install these),
#   share/applications/com.local.quillvoce.desktop, share/metainfo/com.local.quillvoce.metainfo.xml and
#   share/icons/hicolor/scalable/apps/quillvoce.svg and the tray's icons in share/icons/hicolor/symbolic/apps.
include(GNUInstallDirs)

set(QUILLVOCE_APP_ID com.local.quillvoce)
configure_file(${PROJECT_SOURCE_DIR}/data/${QUILLVOCE_APP_ID}.metainfo.xml
  ${CMAKE_BINARY_DIR}/data/${QUILLVOCE_APP_ID}.metainfo.xml @ONLY)
install(FILES ${PROJECT_SOURCE_DIR}/data/${QUILLVOCE_APP_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${CMAKE_BINARY_DIR}/data/${QUILLVOCE_APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${PROJECT_SOURCE_DIR}/src/ui/icons/quillvoce.svg
  DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
# The tray icon of each phase, which the desktop's tray finds by name and colours for its panel.
install(FILES ${PROJECT_SOURCE_DIR}/src/ui/icons/quillvoce-idle-symbolic.svg
              ${PROJECT_SOURCE_DIR}/src/ui/icons/quillvoce-recording-symbolic.svg
              ${PROJECT_SOURCE_DIR}/src/ui/icons/quillvoce-transcribing-symbolic.svg
  DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/symbolic/apps)

# The Debian package: its library dependencies found by dpkg-shlibdeps; what the program loads at run time
# without linking it named by hand: the QML modules its windows import and the ones those import in turn
# (Debian's QML module packages do not depend on each other), the SVG image plugin, xdg-open. The package
# test installs it into a minimal Debian system, where anything missing here shows.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quillvoce)
set(CPACK_PACKAGE_VENDOR "The Quillvoce developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "on-device dictation into any application")
set(CPACK_PACKAGE_DESCRIPTION
  "A global shortcut records the microphone, the bundled whisper.cpp recogniser turns the recording into text on this computer, and the text is pasted into the focused application through the clipboard, after which the user's clipboard is put back.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "The Quillvoce developers <support@quillvoce.app>")
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE https://quillvoce.app/)
set(CPACK_DEBIAN_PACKAGE_RELEASE ${QUILLVOCE_BUILD_NUMBER})
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The program ships without its debugging symbols.
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS
  "qml6-module-qtquick, qml6-module-qtqml, qml6-module-qtqml-models, qml6-module-qtqml-workerscript, qml6-module-qtquick-controls, qml6-module-qtquick-templates, qml6-module-qtquick-window, libqt6svg6, qt6-wayland, xdg-utils")
# Mesa's Vulkan drivers let recognition run on the graphics processor (the Vulkan loader itself is a
# dependency, found by dpkg-shlibdeps in the recogniser's Vulkan backend).
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "sound-theme-freedesktop, libcanberra-pulse, at-spi2-core, mesa-vulkan-drivers")
include(CPack)
