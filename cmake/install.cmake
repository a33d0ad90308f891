# What `cmake --install` puts in place: the static library, the public
# headers, a CMake package (find_package(Stovrane) gives Stovrane::stovrane)
# and a pkg-config file.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(STOVRANE_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/Stovrane)

install(TARGETS stovrane_backup EXPORT StovraneTargets
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/include/stovrane DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(EXPORT StovraneTargets NAMESPACE Stovrane:: DESTINATION ${STOVRANE_CMAKE_DIR})

configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/StovraneConfig.cmake.in
  ${PROJECT_BINARY_DIR}/StovraneConfig.cmake INSTALL_DESTINATION ${STOVRANE_CMAKE_DIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/StovraneConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/StovraneConfig.cmake ${PROJECT_BINARY_DIR}/StovraneConfigVersion.cmake
  DESTINATION ${STOVRANE_CMAKE_DIR})

configure_file(${PROJECT_SOURCE_DIR}/cmake/stovrane.pc.in ${PROJECT_BINARY_DIR}/stovrane.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/stovrane.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
