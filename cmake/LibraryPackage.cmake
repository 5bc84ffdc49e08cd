# Helpers shared by the three libraries: export header, install rules and the
# CMake package that find_package(<Package>) reads.

# tavrix_add_library(<target> PACKAGE <name> INCLUDE_DIR <dir>
#                    PUBLIC_HEADERS <files...> SOURCES <files...> DEPENDENCIES <Qt components...>)
#
# Adds the shared library <target> (lib<target>.so, versioned) with the alias
# <name>::<name>, its export header <dir>/<target>_export.h (macro
# <TARGET>_EXPORT), the include paths for the tree and for installation, and
# the install rules of tavrix_install_library(). Linking is the caller's.
function(tavrix_add_library target)
    cmake_parse_arguments(ARG "" "PACKAGE;INCLUDE_DIR" "PUBLIC_HEADERS;SOURCES;DEPENDENCIES" ${ARGN})

    add_library(${target} SHARED ${ARG_SOURCES} ${ARG_PUBLIC_HEADERS})
    add_library(${ARG_PACKAGE}::${ARG_PACKAGE} ALIAS ${target})
    set_target_properties(${target} PROPERTIES
        OUTPUT_NAME ${target}
        VERSION ${PROJECT_VERSION}
        SOVERSION ${PROJECT_VERSION_MAJOR})

    string(TOUPPER ${target} base_name)
    set(export_header ${CMAKE_CURRENT_BINARY_DIR}/include/${ARG_INCLUDE_DIR}/${target}_export.h)
    generate_export_header(${target} BASE_NAME ${base_name} EXPORT_FILE_NAME ${export_header})

    target_include_directories(${target} PUBLIC
        $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}>
        $<BUILD_INTERFACE:${CMAKE_CURRENT_BINARY_DIR}/include>)

    tavrix_install_library(${target}
        PACKAGE ${ARG_PACKAGE}
        INCLUDE_DIR ${ARG_INCLUDE_DIR}
        HEADERS ${ARG_PUBLIC_HEADERS} ${export_header}
        DEPENDENCIES ${ARG_DEPENDENCIES})
endfunction()

# tavrix_install_library(<target> PACKAGE <name> INCLUDE_DIR <dir> HEADERS <files...> DEPENDENCIES <Qt components...>)
#
# Installs <target> as <name>::<name>, its public headers (and the generated
# export header) under include/<dir>, and <name>Config.cmake with its version
# file, which look for the Qt components listed in DEPENDENCIES.
function(tavrix_install_library target)
    cmake_parse_arguments(ARG "" "PACKAGE;INCLUDE_DIR" "HEADERS;DEPENDENCIES" ${ARGN})
    set(package ${ARG_PACKAGE})

    set_target_properties(${target} PROPERTIES EXPORT_NAME ${package})
    target_include_directories(${target} INTERFACE
        $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)

    install(TARGETS ${target} EXPORT ${package}Targets
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
        RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
    install(FILES ${ARG_HEADERS}
        DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/${ARG_INCLUDE_DIR})

    set(config_dir ${CMAKE_INSTALL_LIBDIR}/cmake/${package})
    install(EXPORT ${package}Targets NAMESPACE ${package}:: DESTINATION ${config_dir})

    set(PACKAGE_QT_COMPONENTS ${ARG_DEPENDENCIES})
    configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/LibraryConfig.cmake.in
        ${CMAKE_CURRENT_BINARY_DIR}/${package}Config.cmake
        INSTALL_DESTINATION ${config_dir})
    write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/${package}ConfigVersion.cmake
        VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
    install(FILES ${CMAKE_CURRENT_BINARY_DIR}/${package}Config.cmake
        ${CMAKE_CURRENT_BINARY_DIR}/${package}ConfigVersion.cmake
        DESTINATION ${config_dir})
endfunction()
