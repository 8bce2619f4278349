# `cpack -G DEB` in any configured build gives kesmora_<version>_<arch>.deb of that
# configuration: install rules from cmake/Install.cmake under /usr, stripped, with
# Depends from the shared libraries the binaries use. The description names the sites
# the build talks to, since each configuration is delivered as its own package.

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kesmora)
set(CPACK_PACKAGE_VENDOR "Kesmora developers")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_CONTACT "Kesmora developers <developers@kesmora.example>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_PACKAGE_SECTION web)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${HomePage}")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
# Chinese text on screen, Qt's own dialogs in Chinese, Chinese input, the opener
# that pages go to, and Qt's Wayland platform for Wayland sessions.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS
  "fonts-noto-cjk | fonts-wqy-microhei, qt6-translations-l10n, fcitx5-frontend-qt6 | ibus, xdg-utils, qt6-wayland")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "desktop shell for the web customer-service console
Kesmora keeps the web customer-service console in a window of its own: the
console's login page in an embedded web view, eight advertisement tiles above
it and the site's status text in its title. It hides in the tray when
minimised and asks before it closes.

The sites are fixed when the program is built. This build uses:
  ServiceHost  ${ServiceHost}
  AdHost       ${AdHost}

Each build configuration is delivered as a package of its own.")

include(CPack)
