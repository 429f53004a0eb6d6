# quillory_forbid_includes(NAME TARGETS target ... [QT_MODULES Qt6::Widgets ...]
#                          [FOLDERS service ui ...])
# Fails the build of the TARGETS when a header or source of the current folder includes a header
# of one of the Qt modules or of one of the project's folders. Linking alone does not keep a layer
# clean: every folder's headers are on the include path, and a Qt module's come with any library
# that links it. The check runs again whenever a file of the folder changes.
function(quillory_forbid_includes name)
    cmake_parse_arguments(ARG "" "" "TARGETS;QT_MODULES;FOLDERS" ${ARGN})
    # A module's own header folder is the entry of its include path named after it
    # (.../qt6/QtWidgets for Qt6::Widgets); an include names a header there, or the folder.
    set(header_dirs)
    foreach(module IN LISTS ARG_QT_MODULES)
        string(REPLACE "Qt6::" "Qt" module_dir_name ${module})
        get_target_property(dirs ${module} INTERFACE_INCLUDE_DIRECTORIES)
        set(found "")
        foreach(dir IN LISTS dirs)
            get_filename_component(dir_name "${dir}" NAME)
            if(dir_name STREQUAL module_dir_name)
                set(found "${dir}")
            endif()
        endforeach()
        if(NOT found)
            message(FATAL_ERROR "No header folder ${module_dir_name} on the include path of ${module}")
        endif()
        list(APPEND header_dirs "${found}")
    endforeach()

    file(GLOB files CONFIGURE_DEPENDS
        ${CMAKE_CURRENT_SOURCE_DIR}/*.h ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
    set(check quillory_${name}_include_check)
    set(stamp ${CMAKE_CURRENT_BINARY_DIR}/${check}.stamp)
    set(script ${CMAKE_SOURCE_DIR}/cmake/QuilloryCheckIncludes.cmake)
    add_custom_command(OUTPUT ${stamp}
        COMMAND ${CMAKE_COMMAND} "-DFILES=${files}" "-DHEADER_DIRS=${header_dirs}"
            "-DFOLDERS=${ARG_FOLDERS}" -P ${script}
        COMMAND ${CMAKE_COMMAND} -E touch ${stamp}
        DEPENDS ${files} ${script}
        COMMENT "Checking the includes of ${name}/"
        VERBATIM)
    add_custom_target(${check} DEPENDS ${stamp})
    foreach(target IN LISTS ARG_TARGETS)
        add_dependencies(${target} ${check})
    endforeach()
endfunction()
