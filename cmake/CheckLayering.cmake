# Build-time check of one library's folders (cmake -P): an include that climbs
# folders ("../", "./") would reach past the library's include directory, and a
# third-party header must come from a library this one links itself, not from
# one below it, and a header of a folder in NARROW_DIRS must be one of that
# library's public headers (NARROW_PUBLIC).
#   -DLIB=name -DSOURCE_DIR=dir -DDIRS=a;b -DDEPS=x;y [-DNARROW_DIRS=c -DNARROW_PUBLIC=c/X.h]
#   -DSTAMP=file
cmake_minimum_required(VERSION 3.16)
set(third_party
  "tinyxml2.h=PkgConfig::TINYXML2"
  "expat.h=PkgConfig::EXPAT"
  "civetweb.h=civetweb::civetweb"
  "flatbuffers/=flatbuffers_headers"
  "archive.h=PkgConfig::LIBARCHIVE"
  "archive_entry.h=PkgConfig::LIBARCHIVE"
  "curl/=PkgConfig::CURL"
  "sodium.h=PkgConfig::SODIUM"
  "jpeglib.h=JPEG::JPEG")
set(errors "")
foreach(dir IN LISTS DIRS)
  file(GLOB files ${SOURCE_DIR}/${dir}/*.h ${SOURCE_DIR}/${dir}/*.cpp ${SOURCE_DIR}/${dir}/*.def)
  foreach(file IN LISTS files)
    file(STRINGS ${file} lines REGEX "^[ \t]*#[ \t]*include")
    foreach(line IN LISTS lines)
      if(line MATCHES "#[ \t]*include[ \t]*\"\\.")
        string(APPEND errors "${file}: an include that climbs folders: ${line}\n")
      elseif(line MATCHES "#[ \t]*include[ \t]*\"(([^\"]+)/[^/\"]+)\"")
        set(header ${CMAKE_MATCH_1})
        if(CMAKE_MATCH_2 IN_LIST NARROW_DIRS AND NOT header IN_LIST NARROW_PUBLIC)
          string(APPEND errors "${file}: includes ${header}, not a public header of its folder\n")
        endif()
      elseif(line MATCHES "#[ \t]*include[ \t]*<([^>]+)>")
        set(header ${CMAKE_MATCH_1})
        foreach(entry IN LISTS third_party)
          string(REPLACE "=" ";" pair ${entry})
          list(GET pair 0 prefix)
          list(GET pair 1 target)
          string(FIND "${header}" "${prefix}" at)
          if(at EQUAL 0 AND NOT target IN_LIST DEPS)
            string(APPEND errors "${file}: includes <${header}> but ${LIB} does not link ${target}\n")
          endif()
        endforeach()
      endif()
    endforeach()
  endforeach()
endforeach()
if(errors)
  message(FATAL_ERROR "layering of ${LIB}:\n${errors}")
endif()
file(TOUCH ${STAMP})
