# What `cmake --install` puts where, and the packages CPack makes of it: a Debian package on
# Linux, a zip on Windows. The version is the project's; every text that names it is made here.
include(${CMAKE_CURRENT_LIST_DIR}/release_texts.cmake)

set(VTQ_PACKAGE_MAINTAINER "the vtq authors <vtq-authors@example.org>"
  CACHE STRING "Maintainer of the Debian package, as 'Name <address>'")
option(VTQ_PACKAGE_WINDOWS
  "Also cross-build the Windows zip when the mingw-w64 toolchain is present" OFF)

set(VTQ_RELEASE_TEXTS "${CMAKE_BINARY_DIR}/release")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
  ${PROJECT_SOURCE_DIR}/CHANGELOG.md ${PROJECT_SOURCE_DIR}/LICENSE
  ${PROJECT_SOURCE_DIR}/docs/README-windows.txt ${PROJECT_SOURCE_DIR}/docs/vtq.1)
vtq_newest_release(${PROJECT_SOURCE_DIR}/CHANGELOG.md VTQ_RELEASE_DATE)

# Writes TEXT to FILE only when it changed, so that what is made from it is not made again.
function(vtq_write_release_text FILE TEXT)
  set(VTQ_TEXT "${TEXT}")
  file(CONFIGURE OUTPUT "${FILE}" CONTENT "@VTQ_TEXT@" @ONLY)
endfunction()

set(CPACK_PACKAGE_NAME vtq)
set(CPACK_PACKAGE_VENDOR "the vtq authors")
set(CPACK_PACKAGE_CONTACT "${VTQ_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
  "find files by DOS-style wildcards, list them, count bytes or run a command")
set(CPACK_PACKAGE_DESCRIPTION "\
vtq searches drives and directory trees for files whose names match one or
more DOS-style wildcard specs (such as *.bak or win??.emt) and, for every
match, lists it with its directory, runs a command on it, or adds its size
to a byte count. The whole job is one line:
  vtq 'DRIVES ; FILE-SPECS ; COMMAND'
It asks for confirmation before it searches. On Linux a drive letter names a
directory: C: is the home directory, Z: the whole file system, and any letter
can be mapped with VTQ_DRIVE_<LETTER>.")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

if(WIN32)
  # The zip holds vtq.exe, README.txt and LICENSE.txt side by side in one folder.
  install(TARGETS vtq RUNTIME DESTINATION .)
  vtq_windows_readme_text(${PROJECT_SOURCE_DIR}/docs/README-windows.txt readme)
  vtq_crlf_text("${readme}" readme)
  vtq_write_release_text(${VTQ_RELEASE_TEXTS}/README.txt "${readme}")
  file(READ ${PROJECT_SOURCE_DIR}/LICENSE license)
  vtq_crlf_text("${license}" license)
  vtq_write_release_text(${VTQ_RELEASE_TEXTS}/LICENSE.txt "${license}")
  install(FILES ${VTQ_RELEASE_TEXTS}/README.txt ${VTQ_RELEASE_TEXTS}/LICENSE.txt DESTINATION .)

  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_FILE_NAME vtq-${PROJECT_VERSION}-win64)
  include(CPack)
  return()
endif()

install(TARGETS vtq RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# The man page and the changelog are installed compressed, without a name or time stamp in the
# gzip header, so that the same sources always give the same package.
find_program(VTQ_GZIP gzip REQUIRED)
vtq_man_page_text(${PROJECT_SOURCE_DIR}/docs/vtq.1 ${VTQ_RELEASE_DATE} man_page)
vtq_write_release_text(${VTQ_RELEASE_TEXTS}/vtq.1 "${man_page}")
vtq_debian_changelog_text(${PROJECT_SOURCE_DIR}/CHANGELOG.md "${VTQ_PACKAGE_MAINTAINER}" changelog)
vtq_write_release_text(${VTQ_RELEASE_TEXTS}/changelog "${changelog}")
vtq_debian_copyright_text(${PROJECT_SOURCE_DIR}/LICENSE copyright)
vtq_write_release_text(${VTQ_RELEASE_TEXTS}/copyright "${copyright}")
foreach(text vtq.1 changelog)
  add_custom_command(OUTPUT ${VTQ_RELEASE_TEXTS}/${text}.gz
    COMMAND ${VTQ_GZIP} -9n --force --keep ${VTQ_RELEASE_TEXTS}/${text}
    DEPENDS ${VTQ_RELEASE_TEXTS}/${text}
    COMMENT "Compressing ${text}")
endforeach()
add_custom_target(vtq_release_texts ALL
  DEPENDS ${VTQ_RELEASE_TEXTS}/vtq.1.gz ${VTQ_RELEASE_TEXTS}/changelog.gz)
install(FILES ${VTQ_RELEASE_TEXTS}/vtq.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${VTQ_RELEASE_TEXTS}/changelog.gz ${VTQ_RELEASE_TEXTS}/copyright
  DESTINATION ${CMAKE_INSTALL_DOCDIR})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)

# The Windows zip comes from a cross build of its own, made beside this one.
find_program(VTQ_MINGW_CXX x86_64-w64-mingw32-g++-posix)
if(VTQ_PACKAGE_WINDOWS AND VTQ_MINGW_CXX)
  set(windows_build ${CMAKE_BINARY_DIR}/windows)
  # The cross build runs make of its own, outside this build's job server.
  cmake_host_system_information(RESULT cores QUERY NUMBER_OF_LOGICAL_CORES)
  add_custom_target(vtq_windows_zip ALL
    COMMAND ${CMAKE_COMMAND} -S ${PROJECT_SOURCE_DIR} -B ${windows_build}
      --toolchain ${PROJECT_SOURCE_DIR}/cmake/mingw-w64-x86_64.cmake
      -DCMAKE_BUILD_TYPE=Release -DVTQ_BUILD_TESTS=OFF
    COMMAND ${CMAKE_COMMAND} -E env --unset=MAKEFLAGS --unset=MFLAGS
      ${CMAKE_COMMAND} --build ${windows_build} --parallel ${cores}
    COMMAND ${CMAKE_COMMAND} -E chdir ${windows_build} ${CMAKE_CPACK_COMMAND} -G ZIP
      -B ${CMAKE_BINARY_DIR}
    COMMENT "Cross-building vtq-${PROJECT_VERSION}-win64.zip"
    VERBATIM)
elseif(VTQ_PACKAGE_WINDOWS)
  message(STATUS "No x86_64-w64-mingw32-g++-posix: the Windows zip is not built")
endif()
