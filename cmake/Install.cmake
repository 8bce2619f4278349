# Every install rule of the program, by target name, for `cmake --install` and the
# Debian package alike: the program, the sandbox helper, the desktop entry, the icons
# in each hicolor size, the AppStream metainfo, the manual page and the documents.
# `kesmora_installables` builds everything these rules pick up.

if(NOT TARGET kesmora)
  return()
endif()
include(GNUInstallDirs)

set(kesmora_app_id org.kesmora.Kesmora)
set(kesmora_doc_dir "${CMAKE_INSTALL_DATADIR}/doc/kesmora")
set(kesmora_staged "${PROJECT_BINARY_DIR}/installables")
add_custom_target(kesmora_installables)
add_dependencies(kesmora_installables kesmora)

install(TARGETS kesmora RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# The program starts its helper from here, beside no other program's files.
if(TARGET kesmora-sandbox)
  install(TARGETS kesmora-sandbox RUNTIME DESTINATION ${CMAKE_INSTALL_LIBEXECDIR}/kesmora)
  add_dependencies(kesmora_installables kesmora-sandbox)
endif()

# Where desktops find the program: its menu entry and software-centre description.
install(FILES "${PROJECT_SOURCE_DIR}/resources/${kesmora_app_id}.desktop"
  DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
configure_file("${PROJECT_SOURCE_DIR}/resources/${kesmora_app_id}.metainfo.xml.in"
  "${kesmora_staged}/${kesmora_app_id}.metainfo.xml" @ONLY)
install(FILES "${kesmora_staged}/${kesmora_app_id}.metainfo.xml"
  DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

# Icons: drawn at each size by the artwork script, so that small sizes stay sharp.
# Without ImageMagick only the committed 128-pixel icon is installed.
find_program(KESMORA_IMAGEMAGICK convert)
if(KESMORA_IMAGEMAGICK)
  set(icon_files "")
  foreach(size 16 22 24 32 48 64 128 256 512)
    set(icon "${kesmora_staged}/icons/${size}x${size}/${kesmora_app_id}.png")
    add_custom_command(OUTPUT "${icon}"
      COMMAND "${CMAKE_COMMAND}" -E make_directory "${kesmora_staged}/icons/${size}x${size}"
      COMMAND bash "${PROJECT_SOURCE_DIR}/scripts/draw_icon.sh" ${size} "${icon}"
      DEPENDS "${PROJECT_SOURCE_DIR}/scripts/draw_icon.sh" VERBATIM)
    list(APPEND icon_files "${icon}")
    install(FILES "${icon}" DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
  endforeach()
  add_custom_target(kesmora_icons ALL DEPENDS ${icon_files})
  add_dependencies(kesmora_installables kesmora_icons)
else()
  install(FILES "${PROJECT_SOURCE_DIR}/resources/kesmora.png"
    DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/128x128/apps
    RENAME ${kesmora_app_id}.png)
endif()

# The manual page and the Debian changelog, compressed without time stamps so that
# two builds give the same bytes.
set(KESMORA_DEB_VERSION "${PROJECT_VERSION}-1")
configure_file("${PROJECT_SOURCE_DIR}/packaging/kesmora.1.in" "${kesmora_staged}/in/kesmora.1" @ONLY)
configure_file("${PROJECT_SOURCE_DIR}/packaging/changelog.in" "${kesmora_staged}/in/changelog.Debian" @ONLY)
set(compressed "")
foreach(name kesmora.1 changelog.Debian)
  add_custom_command(OUTPUT "${kesmora_staged}/${name}.gz"
    COMMAND "${CMAKE_COMMAND}" -E copy "${kesmora_staged}/in/${name}" "${kesmora_staged}/${name}"
    COMMAND gzip -9nf "${kesmora_staged}/${name}"
    DEPENDS "${kesmora_staged}/in/${name}" VERBATIM)
  list(APPEND compressed "${kesmora_staged}/${name}.gz")
endforeach()
add_custom_target(kesmora_documents ALL DEPENDS ${compressed})
add_dependencies(kesmora_installables kesmora_documents)
install(FILES "${kesmora_staged}/kesmora.1.gz" DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES "${kesmora_staged}/changelog.Debian.gz" "${PROJECT_SOURCE_DIR}/packaging/copyright"
  DESTINATION ${kesmora_doc_dir})
install(FILES "${PROJECT_SOURCE_DIR}/packaging/lintian-overrides"
  DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides RENAME kesmora)
