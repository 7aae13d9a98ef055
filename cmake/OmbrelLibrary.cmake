# ombrel_library(name DIRS dir... [EXCLUDE file...] DEPS target...
#                [PUBLIC_HEADERS file...] [THROUGH_PUBLIC_HEADERS target...])
# A static library of every .cpp in the given folders; the program links each whole,
# so that the symbols it exports to in-process components are always there.
#
# Each library sees only its own folders and those of the libraries it depends on:
# its include directory holds a link per folder (include/<name>/TCP -> TCP), so an
# include of a higher layer's header does not build. Three checks close the ways
# around that:
# - every header of the library is compiled on its own against the library's own
#   include directory (<name>_headers), so a header that only higher folders
#   include cannot reach upward either;
# - an include that climbs folders ("../") fails the build (cmake/CheckLayering.cmake);
# - third-party libraries are linked PRIVATE, and a file that includes a
#   third-party header needs its library to link that dependency itself;
# - a library that reaches a lower one THROUGH_PUBLIC_HEADERS may include only the
#   PUBLIC_HEADERS that one declares, not its internals;
# - the include graph of the libraries' folders has no cycle
#   (ombrel_check_folder_graph, cmake/CheckFolderGraph.cmake).
option(OMBREL_HEADER_CHECK "Compile every library header on its own" ON)
set(OMBREL_LIBRARIES "" CACHE INTERNAL "")

# ombrel_check_layering(target DIRS dir... DEPS target...): the includes of the
# folders' files are checked before `target` builds.
function(ombrel_check_layering name)
  cmake_parse_arguments(C "" "" "DIRS;DEPS;NARROW" ${ARGN})
  set(narrow_dirs "")
  set(narrow_public "")
  foreach(lower IN LISTS C_NARROW)
    get_property(lower_dirs GLOBAL PROPERTY OMBREL_DIRS_${lower})
    get_property(lower_public GLOBAL PROPERTY OMBREL_PUBLIC_HEADERS_${lower})
    if(NOT lower_dirs)
      message(FATAL_ERROR "${name}: ${lower} is not declared before it")
    endif()
    list(APPEND narrow_dirs ${lower_dirs})
    list(APPEND narrow_public ${lower_public})
  endforeach()
  set(checked "")
  foreach(dir IN LISTS C_DIRS)
    file(GLOB found CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${dir}/*.cpp ${CMAKE_SOURCE_DIR}/${dir}/*.h
         ${CMAKE_SOURCE_DIR}/${dir}/*.def)
    list(APPEND checked ${found})
  endforeach()
  set(stamp ${CMAKE_BINARY_DIR}/layering/${name}.stamp)
  add_custom_command(
    OUTPUT ${stamp}
    COMMAND ${CMAKE_COMMAND} -DLIB=${name} -DSOURCE_DIR=${CMAKE_SOURCE_DIR} "-DDIRS=${C_DIRS}"
            "-DDEPS=${C_DEPS}" "-DNARROW_DIRS=${narrow_dirs}" "-DNARROW_PUBLIC=${narrow_public}"
            -DSTAMP=${stamp} -P ${CMAKE_SOURCE_DIR}/cmake/CheckLayering.cmake
    DEPENDS ${checked} ${CMAKE_SOURCE_DIR}/cmake/CheckLayering.cmake
    COMMENT "layering: ${name}" VERBATIM)
  add_custom_target(${name}_layering DEPENDS ${stamp})
  add_dependencies(${name} ${name}_layering)
endfunction()

function(ombrel_library name)
  cmake_parse_arguments(L "" "" "DIRS;EXCLUDE;DEPS;PUBLIC_HEADERS;THROUGH_PUBLIC_HEADERS" ${ARGN})
  set_property(GLOBAL PROPERTY OMBREL_DIRS_${name} ${L_DIRS})
  set_property(GLOBAL PROPERTY OMBREL_PUBLIC_HEADERS_${name} ${L_PUBLIC_HEADERS})
  string(REPLACE ";" "," folders "${L_DIRS}")
  set_property(GLOBAL APPEND PROPERTY OMBREL_LAYERS "${name}=${folders}")
  set(include_root ${CMAKE_BINARY_DIR}/include/${name})
  set(sources "")
  set(headers "")
  foreach(dir IN LISTS L_DIRS)
    file(GLOB found CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${dir}/*.cpp)
    file(GLOB found_headers CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${dir}/*.h)
    list(APPEND sources ${found})
    list(APPEND headers ${found_headers})
    get_filename_component(parent ${include_root}/${dir} DIRECTORY)
    file(MAKE_DIRECTORY ${parent})
    if(NOT EXISTS ${include_root}/${dir})
      file(CREATE_LINK ${CMAKE_SOURCE_DIR}/${dir} ${include_root}/${dir} SYMBOLIC)
    endif()
  endforeach()
  foreach(ex IN LISTS L_EXCLUDE)
    list(REMOVE_ITEM sources ${CMAKE_SOURCE_DIR}/${ex})
  endforeach()
  # The program's own libraries are part of this one's interface; outside ones are not.
  set(own "")
  set(outside "")
  foreach(dep IN LISTS L_DEPS)
    if(dep MATCHES "^(ombrel_|platform_|tavo$)")
      list(APPEND own ${dep})
    else()
      list(APPEND outside ${dep})
    endif()
  endforeach()
  if(NOT sources)
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${include_root})
    target_link_libraries(${name} INTERFACE ${L_DEPS})
  else()
    add_library(${name} STATIC ${sources})
    target_include_directories(${name} PUBLIC ${include_root})
    # Public: a layer's headers use the types of the layers below.
    target_link_libraries(${name} PUBLIC ${own} PRIVATE ${outside})
    set(OMBREL_LIBRARIES ${OMBREL_LIBRARIES} ${name} CACHE INTERNAL "")
  endif()

  ombrel_check_layering(${name} DIRS ${L_DIRS} DEPS ${L_DEPS} NARROW ${L_THROUGH_PUBLIC_HEADERS})

  if(OMBREL_HEADER_CHECK AND headers)
    set(units "")
    foreach(header IN LISTS headers)
      file(RELATIVE_PATH rel ${CMAKE_SOURCE_DIR} ${header})
      string(MAKE_C_IDENTIFIER ${rel} id)
      set(unit ${CMAKE_BINARY_DIR}/header_check/${name}/${id}.cpp)
      file(CONFIGURE OUTPUT ${unit} CONTENT "#include \"${rel}\"\n")
      list(APPEND units ${unit})
    endforeach()
    add_library(${name}_headers OBJECT ${units})
    target_link_libraries(${name}_headers PRIVATE ${name} ${L_DEPS})
    add_dependencies(${name}_headers ${name}_layering)
  endif()
endfunction()

# ombrel_check_folder_graph(): after the last library, every library builds only
# once the include graph of all their folders is found free of cycles.
function(ombrel_check_folder_graph)
  get_property(layers GLOBAL PROPERTY OMBREL_LAYERS)
  set(checked "")
  foreach(layer IN LISTS layers)
    string(REGEX REPLACE "^[^=]*=" "" folders "${layer}")
    string(REPLACE "," ";" folders "${folders}")
    foreach(dir IN LISTS folders)
      file(GLOB found CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${dir}/*.cpp ${CMAKE_SOURCE_DIR}/${dir}/*.h
           ${CMAKE_SOURCE_DIR}/${dir}/*.def)
      list(APPEND checked ${found})
    endforeach()
  endforeach()
  set(stamp ${CMAKE_BINARY_DIR}/layering/folder_graph.stamp)
  add_custom_command(
    OUTPUT ${stamp}
    COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${CMAKE_SOURCE_DIR} "-DLAYERS=${layers}" -DSTAMP=${stamp}
            -P ${CMAKE_SOURCE_DIR}/cmake/CheckFolderGraph.cmake
    DEPENDS ${checked} ${CMAKE_SOURCE_DIR}/cmake/CheckFolderGraph.cmake
    COMMENT "layering: folder graph" VERBATIM)
  add_custom_target(ombrel_folder_graph DEPENDS ${stamp})
  foreach(layer IN LISTS layers)
    string(REGEX REPLACE "=.*$" "" name "${layer}")
    add_dependencies(${name}_layering ombrel_folder_graph)
  endforeach()
endfunction()
