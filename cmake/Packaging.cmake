# The Debian package, made by CPack from the install rules (scripts/package.sh
# builds it): conversion-images_VERSION_ARCH.deb.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME conversion-images)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Auteur <auteur@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "convert images between BMP, PCX, TGA, GIF, JPEG, TIFF and PNG")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "A desktop converter with a French interface: pick a read format, a write
format (also run-length TGA, PackBits and LZW TIFF), one file or a whole
folder, a JPEG quality and dithering, and pick a file. The window starts the
command-line converter ConvertImg, which can also be used on its own from a
terminal. Originals are never written; each result appears complete or not
at all.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE ${CONVIMG_HOMEPAGE})
# The libraries linked come from dpkg-shlibdeps; what Qt loads at run time
# is named here: the French texts of its dialogs and the window's fonts.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-translations-l10n, fonts-liberation")
# Qt's Wayland platform: without it a Wayland desktop shows the windows only
# through XWayland, or not at all.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-wayland")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
include(CPack)
