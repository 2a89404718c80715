# Install rules (the programs with the files beside them) and the Debian package built by CPack.
#
# Layout under the prefix:
#   lib/pellarine/            pellarine, pellarine-cli, x/o.cjs, HAND-M.CUR, drag.ico, Samples/
#   bin/pellarine, bin/pellarine-cli    relative symbolic links into lib/pellarine
#   share/applications/pellarine.desktop, share/icons/hicolor/*/apps/pellarine.*
#   share/man/man1/pellarine.1.gz, pellarine-cli.1.gz; share/bash-completion/completions/pellarine-cli
#   share/doc/pellarine/copyright, changelog.gz; share/lintian/overrides/pellarine
# The programs find their files through their own location, which resolves the links, so the
# files must sit beside the real executables rather than in bin/.

# On Windows the program folder is bin/ itself and there are no links.
if(WIN32)
  set(PELLARINE_INSTALL_DIR bin)
else()
  set(PELLARINE_INSTALL_DIR lib/pellarine)
endif()

install(DIRECTORY ${CMAKE_SOURCE_DIR}/assets/ DESTINATION ${PELLARINE_INSTALL_DIR}
        COMPONENT pellarine
        PATTERN CMakeLists.txt EXCLUDE)

install(FILES ${CMAKE_SOURCE_DIR}/packaging/pellarine.desktop DESTINATION share/applications
        COMPONENT pellarine)
install(FILES ${CMAKE_SOURCE_DIR}/packaging/pellarine.svg DESTINATION share/icons/hicolor/scalable/apps
        COMPONENT pellarine)
foreach(size 48 128 256)
  install(FILES ${CMAKE_SOURCE_DIR}/packaging/pellarine-${size}.png
          DESTINATION share/icons/hicolor/${size}x${size}/apps RENAME pellarine.png COMPONENT pellarine)
endforeach()

# Manual pages and the changelog are installed compressed, as Debian wants them: gzip -9n keeps
# no name or time stamp, so the package is the same from build to build.
if(NOT WIN32)
  find_program(PELLARINE_GZIP gzip REQUIRED)
  set(packaging_out ${CMAKE_BINARY_DIR}/packaging)
  set(compressed)
  foreach(page pellarine.1 pellarine-cli.1)
    # The pages carry the version; configure_file copies them again when they change.
    configure_file(${CMAKE_SOURCE_DIR}/packaging/${page} ${packaging_out}/${page} @ONLY)
    list(APPEND compressed ${page})
  endforeach()
  configure_file(${CMAKE_SOURCE_DIR}/packaging/changelog ${packaging_out}/changelog COPYONLY)
  list(APPEND compressed changelog)
  set(compressed_outputs)
  foreach(name IN LISTS compressed)
    add_custom_command(OUTPUT ${packaging_out}/${name}.gz
      COMMAND ${PELLARINE_GZIP} -9n -f -k ${name}
      DEPENDS ${packaging_out}/${name}
      WORKING_DIRECTORY ${packaging_out}
      VERBATIM)
    list(APPEND compressed_outputs ${packaging_out}/${name}.gz)
  endforeach()
  add_custom_target(packaging_files ALL DEPENDS ${compressed_outputs})

  install(FILES ${packaging_out}/pellarine.1.gz ${packaging_out}/pellarine-cli.1.gz
          DESTINATION share/man/man1 COMPONENT pellarine)
  install(FILES ${CMAKE_SOURCE_DIR}/packaging/pellarine-cli.bash
          DESTINATION share/bash-completion/completions RENAME pellarine-cli COMPONENT pellarine)
  install(FILES ${CMAKE_SOURCE_DIR}/packaging/copyright ${packaging_out}/changelog.gz
          DESTINATION share/doc/pellarine COMPONENT pellarine)
  install(FILES ${CMAKE_SOURCE_DIR}/packaging/pellarine.lintian-overrides
          DESTINATION share/lintian/overrides RENAME pellarine COMPONENT pellarine)
endif()

# The program targets are defined by their own folders, possibly after this file is read:
# decide at the end of the top-level folder which of them exist.
function(pellarine_install_programs)
  set(link_dir ${CMAKE_BINARY_DIR}/packaging-links)
  file(MAKE_DIRECTORY ${link_dir})
  foreach(program pellarine pellarine-cli)
    if(NOT TARGET ${program})
      message(STATUS "Packaging: target ${program} does not exist yet; it is not installed")
      continue()
    endif()
    install(TARGETS ${program} RUNTIME DESTINATION ${PELLARINE_INSTALL_DIR} COMPONENT pellarine)
    if(WIN32)
      continue()
    endif()
    # install(FILES) copies a symbolic link as a link, so the package holds the link itself.
    file(CREATE_LINK ../${PELLARINE_INSTALL_DIR}/${program} ${link_dir}/${program} SYMBOLIC)
    install(FILES ${link_dir}/${program} DESTINATION bin COMPONENT pellarine)
  endforeach()
  if(PELLARINE_BUILD_TESTS AND TARGET pellarine-cli AND NOT WIN32)
    add_test(NAME cli_manual_page_and_completion
             COMMAND ${CMAKE_SOURCE_DIR}/packaging/check-cli-docs $<TARGET_FILE:pellarine-cli>
                     ${CMAKE_SOURCE_DIR}/packaging)
  endif()
endfunction()
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL pellarine_install_programs)

# Debian package: `cmake --build BUILD --target package` writes pellarine_<version>_<arch>.deb.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME pellarine)
set(CPACK_PACKAGE_VENDOR "Vornask")
set(CPACK_PACKAGE_CONTACT "Vornask <support@vornask.example>")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Batch delete columns and delimited text in TXT, CSV, XLS and XLSX files")
# Debian wants the long description in lines of at most 80 characters.
set(CPACK_PACKAGE_DESCRIPTION
    "Pellarine lists many TXT, CSV, XLS and XLSX files and applies one of 28 delete
operations to all of them: delete the Nth column, columns X to Y, or everything
before or after the Nth space, comma, comma-space, tab or typed text. Workbooks
are edited by its own spreadsheet engine, so no office suite is needed.
Includes the pellarine-cli command line.")
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://www.vornask.example/pellarine")
# What dpkg-shlibdeps finds for the two programs on Debian 12, written out so that building the
# package needs no dpkg-dev; the Qt platform plugins let the window open at all, and Liberation
# Sans stands in for Arial with the same metrics.
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "libc6 (>= 2.34), libgcc-s1 (>= 3.0), libstdc++6 (>= 11), libglib2.0-0 (>= 2.12.0), \
libqt6core6 (>= 6.4.0), libqt6gui6 (>= 6.4.0), libqt6widgets6 (>= 6.4.0), qt6-qpa-plugins, \
libzip4 (>= 1.0), libpugixml1v5 (>= 1.7), libgsf-1-114 (>= 1.14.8), libisal2 (>= 2.30), fonts-liberation")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "xdg-utils")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
include(CPack)
