# `make package`: a Debian package of the file finder (tv, tvfind, the desktop
# entry, icons, manual pages and AppStream metainfo). The installer and its
# distribution disk are not part of it: `install` is the product's DOS
# installer, and a program of that name on the PATH would hide the system's own.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME trovel)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Velmar Technologies")
set(CPACK_PACKAGE_CONTACT "Velmar Technologies")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Trovel 2.0, a file finder with DOS wildcards")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "Trovel 2.0, a file finder with DOS wildcards\n"
    "A tiny always-on-top window (tv) where you type a file specification with\n"
    "DOS wildcards (*.TXT) and get every matching file on the drives you chose,\n"
    "with a history of specifications and a drive selection dialog. tvfind runs\n"
    "the same search from the command line.")
string(REPLACE ";" "" CPACK_DEBIAN_PACKAGE_DESCRIPTION "${CPACK_DEBIAN_PACKAGE_DESCRIPTION}")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES TRUE)
# Dependencies come from the libraries the programs are linked with.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The windows draw their dialog units in this font; "Open" in the results
# hands files to the desktop through xdg-open.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-dejavu-core, xdg-utils")
include(CPack)
