# Settings of the browser build (emcmake cmake ... -DPADRIDE_WEB_PREFIX=<prefix>).
# SDL2, Bullet, SQLite and GoogleTest were compiled to WebAssembly into the prefix by
# tools/web/build-deps; header-only libraries (nlohmann-json, GLM, stb) and the fonts
# are the host's own Debian files.
set(PADRIDE_WEB_PREFIX "" CACHE PATH "Where tools/web/build-deps installed the web libraries")
if(NOT PADRIDE_WEB_PREFIX OR NOT EXISTS "${PADRIDE_WEB_PREFIX}/lib/pkgconfig")
  message(FATAL_ERROR "PADRIDE_WEB_PREFIX must name the folder tools/web/build-deps filled; ./web does it all")
endif()

list(APPEND CMAKE_FIND_ROOT_PATH "${PADRIDE_WEB_PREFIX}")
list(APPEND CMAKE_PREFIX_PATH "${PADRIDE_WEB_PREFIX}")
set(ENV{PKG_CONFIG_LIBDIR} "${PADRIDE_WEB_PREFIX}/lib/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")
set(ENV{PKG_CONFIG_SYSROOT_DIR} "")

# The host's header-only libraries, seen through a folder of links so that the
# compiler never sees the host's /usr/include itself (its C library would shadow
# emscripten's).
set(web_host_include "${CMAKE_BINARY_DIR}/host-include")
file(MAKE_DIRECTORY "${web_host_include}")
foreach(dir nlohmann glm stb)
  find_path(web_${dir}_parent ${dir} PATHS /usr/include /usr/local/include NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
  if(NOT web_${dir}_parent)
    message(FATAL_ERROR "${dir} headers not found; tools/install-deps installs them")
  endif()
  if(NOT EXISTS "${web_host_include}/${dir}")
    file(CREATE_LINK "${web_${dir}_parent}/${dir}" "${web_host_include}/${dir}" SYMBOLIC)
  endif()
endforeach()
add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED)
set_target_properties(nlohmann_json::nlohmann_json PROPERTIES INTERFACE_INCLUDE_DIRECTORIES "${web_host_include}")
add_library(glm::glm INTERFACE IMPORTED)
set_target_properties(glm::glm PROPERTIES INTERFACE_INCLUDE_DIRECTORIES "${web_host_include}")
set(STB_INCLUDE_DIR "${web_host_include}/stb" CACHE PATH "stb headers" FORCE)

# Fonts keep their host path inside the page's file system.
find_file(PADRIDE_FONT_REGULAR DejaVuSans.ttf PATHS /usr/share/fonts PATH_SUFFIXES truetype/dejavu dejavu
  NO_CMAKE_FIND_ROOT_PATH)
find_file(PADRIDE_FONT_BOLD DejaVuSans-Bold.ttf PATHS /usr/share/fonts PATH_SUFFIXES truetype/dejavu dejavu
  NO_CMAKE_FIND_ROOT_PATH)

find_package(GTest CONFIG QUIET)

# Everything is compiled with C++ exceptions (the engine and the libraries rely on them).
add_compile_options(-fexceptions)
add_link_options(-fexceptions)
list(REMOVE_ITEM PADRIDE_WARNINGS -Wshadow=local) # gcc only
list(APPEND PADRIDE_WARNINGS -Wno-mismatched-tags) # class/struct forward declarations are fine here

# Programs that run under node (the tests, the level bot, the browser test's route),
# reading and writing the host's files directly.
function(padride_node_program target)
  target_link_options(${target} PRIVATE -sENVIRONMENT=node -sNODERAWFS=1 -sALLOW_MEMORY_GROWTH=1
    -sINITIAL_MEMORY=256MB -sEXIT_RUNTIME=1 -sFETCH=1 -sMAX_WEBGL_VERSION=2 -lopenal)
endfunction()
# Node 18 and later run this emscripten's output only without their own fetch.
set(CMAKE_CROSSCOMPILING_EMULATOR "node;--no-experimental-fetch" CACHE STRING "Runs the node programs" FORCE)
