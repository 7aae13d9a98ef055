# ombrel_library(name DIRS dir... [EXCLUDE file...] DEPS target...)
# A static library of every .cpp in the given folders; the program links each whole,
# so that the symbols it exports to in-process components are always there.
#
# Each library sees only its own folders and those of the libraries it depends on:
# its include directory holds a link per folder (include/<name>/TCP -> TCP), so an
# include of a higher layer's header does not build.
set(OMBREL_LIBRARIES "" CACHE INTERNAL "")
function(ombrel_library name)
  cmake_parse_arguments(L "" "" "DIRS;EXCLUDE;DEPS" ${ARGN})
  set(include_root ${CMAKE_BINARY_DIR}/include/${name})
  set(sources "")
  foreach(dir IN LISTS L_DIRS)
    file(GLOB found CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${dir}/*.cpp)
    list(APPEND sources ${found})
    get_filename_component(parent ${include_root}/${dir} DIRECTORY)
    file(MAKE_DIRECTORY ${parent})
    if(NOT EXISTS ${include_root}/${dir})
      file(CREATE_LINK ${CMAKE_SOURCE_DIR}/${dir} ${include_root}/${dir} SYMBOLIC)
    endif()
  endforeach()
  foreach(ex IN LISTS L_EXCLUDE)
    list(REMOVE_ITEM sources ${CMAKE_SOURCE_DIR}/${ex})
  endforeach()
  if(NOT sources)
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${include_root})
    target_link_libraries(${name} INTERFACE ${L_DEPS})
  else()
    add_library(${name} STATIC ${sources})
    target_include_directories(${name} PUBLIC ${include_root})
    # Public: a layer's headers use the types of the layers below.
    target_link_libraries(${name} PUBLIC ${L_DEPS})
    set(OMBREL_LIBRARIES ${OMBREL_LIBRARIES} ${name} CACHE INTERNAL "")
  endif()
endfunction()
