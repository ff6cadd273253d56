# The installed files beside the two programs, and the Debian package made of them:
#   cmake --build build && (cd build && cpack -G DEB)   gives build/kovra16_2.51-1_<arch>.deb
# The package installs under /usr: the programs in bin, the manual pages, the README with the
# copyright and changelog in share/doc/kovra16, and the Ansible collection kovra.kovra16 where
# ansible-core looks for collections by default (share/ansible/collections).
if(WIN32)
  return()
endif()

include(GNUInstallDirs)

# Who maintains the package and where the project lives: the one place that the control fields,
# the changelog and the copyright file take them from.
set(KOVRA_VERSION "2.51")
set(KOVRA_DEB_MAINTAINER "kovra16 developers <kovra16@example.org>"
    CACHE STRING "Maintainer field and changelog signature of the Debian package")
set(KOVRA_HOMEPAGE "https://kovra16.example.org/"
    CACHE STRING "Homepage of the project, in the package's control and copyright files")

# Manual pages and the changelog are installed compressed with gzip -9n, as Debian keeps them;
# -n leaves the name and date out, so that two builds give the same bytes.
set(kovra_pkg_dir ${CMAKE_BINARY_DIR}/packaging)
configure_file(${CMAKE_SOURCE_DIR}/contrib/debian/changelog.in ${kovra_pkg_dir}/changelog.Debian
               @ONLY)
configure_file(${CMAKE_SOURCE_DIR}/contrib/debian/copyright.in ${kovra_pkg_dir}/copyright @ONLY)
set(kovra_gzipped)
foreach(src docs/kovra16.1 docs/tandorf.1 ${kovra_pkg_dir}/changelog.Debian)
  get_filename_component(name ${src} NAME)
  get_filename_component(abs ${src} ABSOLUTE BASE_DIR ${CMAKE_SOURCE_DIR})
  add_custom_command(OUTPUT ${kovra_pkg_dir}/${name}.gz
                     COMMAND gzip -9n -c ${abs} > ${kovra_pkg_dir}/${name}.gz
                     DEPENDS ${abs} VERBATIM)
  list(APPEND kovra_gzipped ${kovra_pkg_dir}/${name}.gz)
endforeach()
add_custom_target(kovra_packaging_files ALL DEPENDS ${kovra_gzipped})

install(FILES ${kovra_pkg_dir}/kovra16.1.gz ${kovra_pkg_dir}/tandorf.1.gz
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES README.md ${kovra_pkg_dir}/copyright ${kovra_pkg_dir}/changelog.Debian.gz
        DESTINATION ${CMAKE_INSTALL_DOCDIR})
set(kovra_collection contrib/ansible/ansible_collections/kovra/kovra16)
set(kovra_collection_dir ${CMAKE_INSTALL_DATADIR}/ansible/collections/ansible_collections/kovra/kovra16)
install(FILES ${kovra_collection}/galaxy.yml ${kovra_collection}/README.md
        DESTINATION ${kovra_collection_dir})
install(FILES ${kovra_collection}/meta/runtime.yml DESTINATION ${kovra_collection_dir}/meta)
install(FILES ${kovra_collection}/plugins/modules/kovra16.py
        DESTINATION ${kovra_collection_dir}/plugins/modules)

set(CPACK_PACKAGE_NAME kovra16)
set(CPACK_PACKAGE_VERSION ${KOVRA_VERSION})
set(CPACK_PACKAGE_VENDOR "kovra16 developers")
set(CPACK_PACKAGE_CONTACT ${KOVRA_DEB_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "edit INI and NET.CFG files of a PC fleet with command files")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${KOVRA_DEB_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE ${KOVRA_HOMEPAGE})
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION admin)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "ansible-core | ansible")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# CPack puts the summary above this text as the description's first line.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "kovra16 applies a CMD file of one-line edit commands (add, change, delete,
comment out, uncomment, merge into value lists, replace text) to an INI or
NET.CFG file, under IF/ELSE/ENDIF conditions and run-time variables. It
rewrites a file only when something changed, optionally keeping a backup,
converts Program Manager group files to text and back, and runs batches of
such runs. tandorf sets its exit code from the NetWare group membership of
the logged-in user.
.
The package also holds the Ansible module kovra16, which runs the program on
managed hosts with check mode and diff mode.")
include(CPack)
