# Where the installed files go (GNUInstallDirs), and the one private file the
# program finds at run time: the progress window's module, under
# LIBDIR/convertimg. ConvertImg looks for it at a path relative to its own
# folder, with no RPATH and no environment variable, so the build tree lays out
# bin/ and the module's folder as the install does.
include(GNUInstallDirs)

set(CONVIMG_MODULE_INSTALL_DIR ${CMAKE_INSTALL_LIBDIR}/convertimg)
set(CONVIMG_WINDOW_MODULE_NAME progress-window.so)
file(RELATIVE_PATH CONVIMG_WINDOW_MODULE_FROM_BIN ${CMAKE_INSTALL_FULL_BINDIR}
     ${CMAKE_INSTALL_FULL_LIBDIR}/convertimg/${CONVIMG_WINDOW_MODULE_NAME})

cmake_path(ABSOLUTE_PATH CONVIMG_WINDOW_MODULE_FROM_BIN
           BASE_DIRECTORY ${CMAKE_RUNTIME_OUTPUT_DIRECTORY} NORMALIZE
           OUTPUT_VARIABLE built_module)
cmake_path(GET built_module PARENT_PATH CONVIMG_MODULE_OUTPUT_DIR)
cmake_path(IS_PREFIX CMAKE_BINARY_DIR ${CONVIMG_MODULE_OUTPUT_DIR} NORMALIZE module_in_build)
if(NOT module_in_build)
  message(FATAL_ERROR "The module folder ${CMAKE_INSTALL_FULL_LIBDIR}/convertimg, seen from "
                      "${CMAKE_INSTALL_FULL_BINDIR}, would lie outside the build tree: "
                      "give CMAKE_INSTALL_BINDIR and CMAKE_INSTALL_LIBDIR inside the prefix.")
endif()
