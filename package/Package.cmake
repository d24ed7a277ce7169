# `make package`: a Debian package of the file finder (tv, tvfind, the desktop
# entry, icons, manual pages and AppStream metainfo). The installer and its
# distribution disk are not part of it: `install` is the product's DOS
# installer, and a program of that name on the PATH would hide the system's own.
set(CPACK_GENERATOR DEB)
# Packing and installing take the programs as built: `make package` builds
# first, and the package test runs on a built tree, so the packager does not
# walk every target again to see that nothing is out of date.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)
set(CPACK_PACKAGE_NAME trovel)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_DEBIAN_PACKAGE_VERSION ${TROVEL_DEB_VERSION})
set(CPACK_PACKAGE_VENDOR "Velmar Technologies")
set(CPACK_PACKAGE_CONTACT "${TROVEL_MAINTAINER}")
# The synopsis; the extended description follows it in the control file.
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "file finder with DOS wildcards")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "Trovel 2.0 finds files by name on the drives you choose. Its tiny window\n"
    "(tv) stays above all other windows: type a file specification with DOS\n"
    "wildcards, such as *.TXT, and every matching file is listed with its full\n"
    "path, with a history of specifications and a drive selection dialog.\n"
    "tvfind runs the same search from the command line.")
string(REPLACE ";" "" CPACK_DEBIAN_PACKAGE_DESCRIPTION "${CPACK_DEBIAN_PACKAGE_DESCRIPTION}")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES TRUE)
# Dependencies come from the libraries the programs are linked with.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The windows draw their dialog units in this font.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-dejavu-core")
include(CPack)
