# Run at install time (cmake --install) for the Windows build: installs every DLL the given files
# import, and those the DLLs import in turn, found in the given folders. Windows' own DLLs are in
# none of them and stay out.
#   POMU_DLL_EXECUTABLES, POMU_DLL_MODULES  the program, and the plugins and libraries it loads
#                                           itself (no import names those)
#   POMU_DLL_FOLDERS                        where to look: the dependencies' bin, mingw's runtime
#   POMU_DLL_LOOKUP                         a scratch folder in the build tree
#   POMU_OBJDUMP, POMU_STRIP                mingw's binutils
# Run it after the other install rules: with --strip it strips every DLL of the tree.
#
# CMake looks the imported names up in lower case, and the folders are on a Linux file system
# where case matters (Qt6Core.dll, SDL2.dll): the look-up goes through lower-case links, and each
# DLL is installed under its own name.
file(REMOVE_RECURSE "${POMU_DLL_LOOKUP}")
file(MAKE_DIRECTORY "${POMU_DLL_LOOKUP}")
# Where two folders hold a DLL of the same name, the first one's is taken.
foreach(folder IN LISTS POMU_DLL_FOLDERS)
    file(GLOB dlls LIST_DIRECTORIES false "${folder}/*.dll" "${folder}/*.DLL")
    foreach(dll IN LISTS dlls)
        get_filename_component(name "${dll}" NAME)
        string(TOLOWER "${name}" name)
        if(NOT EXISTS "${POMU_DLL_LOOKUP}/${name}")
            file(CREATE_LINK "${dll}" "${POMU_DLL_LOOKUP}/${name}" SYMBOLIC)
        endif()
    endforeach()
endforeach()

set(CMAKE_GET_RUNTIME_DEPENDENCIES_PLATFORM windows+pe)
set(CMAKE_GET_RUNTIME_DEPENDENCIES_TOOL objdump)
set(CMAKE_GET_RUNTIME_DEPENDENCIES_COMMAND "${POMU_OBJDUMP}")
file(GET_RUNTIME_DEPENDENCIES
    EXECUTABLES ${POMU_DLL_EXECUTABLES}
    MODULES ${POMU_DLL_MODULES}
    DIRECTORIES "${POMU_DLL_LOOKUP}"
    RESOLVED_DEPENDENCIES_VAR found
    UNRESOLVED_DEPENDENCIES_VAR system
    PRE_EXCLUDE_REGEXES "^api-ms-" "^ext-ms-"
    POST_EXCLUDE_REGEXES ".*system32.*")
if(NOT found)
    message(FATAL_ERROR "No DLL found for ${POMU_DLL_EXECUTABLES} in ${POMU_DLL_FOLDERS}")
endif()
list(JOIN system " " system)
message(STATUS "Left to Windows: ${system}")

foreach(link IN LISTS found)
    file(REAL_PATH "${link}" dll)
    file(INSTALL "${dll}" DESTINATION "${CMAKE_INSTALL_PREFIX}")
endforeach()

# cmake --install --strip strips the program; the DLLs of the tree (these, and the plugins
# installed before this runs) go the same way.
if(CMAKE_INSTALL_DO_STRIP)
    file(GLOB_RECURSE dlls "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/*.dll")
    foreach(dll IN LISTS dlls)
        execute_process(COMMAND "${POMU_STRIP}" --strip-unneeded "${dll}"
            COMMAND_ERROR_IS_FATAL ANY)
    endforeach()
endif()
