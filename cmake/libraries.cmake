# One library per folder, each with what it may use declared, and a view of the source
# tree that holds only its own folder: a file that includes a header of a folder its
# library does not use fails to build ("render/..." from the run code works because run
# uses render; "run/..." from the game code does not, because the game uses no run code).

# Where a seam differs by system, its folder has a side per system with the same file
# names: posix/ (Linux and the page), windows/, and web/, whose files stand in for the
# POSIX ones of the same name in the page's build.
if(WIN32)
  set(CAVEFLYER_SIDES windows)
elseif(CAVEFLYER_WEB)
  set(CAVEFLYER_SIDES web posix)
else()
  set(CAVEFLYER_SIDES posix)
endif()

# caveflyer_library(NAME FOLDER [USES lib...] [EXCEPT file...] [SIDES]): the library
# caveflyer_NAME from src/FOLDER/*.cpp but the files EXCEPT names (and, with SIDES, this
# system's side of each seam), which may include the headers of FOLDER and of the
# libraries it USES.
function(caveflyer_library name folder)
  cmake_parse_arguments(PARSE_ARGV 2 arg "SIDES" "" "USES;EXCEPT")
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/${folder}/*.cpp)
  foreach(file ${arg_EXCEPT})
    list(REMOVE_ITEM sources ${CMAKE_SOURCE_DIR}/src/${folder}/${file})
  endforeach()
  if(arg_SIDES)
    set(taken)
    foreach(side ${CAVEFLYER_SIDES})
      file(GLOB side_sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/${folder}/${side}/*.cpp)
      foreach(file ${side_sources})
        get_filename_component(base ${file} NAME)
        if(NOT base IN_LIST taken)
          list(APPEND taken ${base})
          list(APPEND sources ${file})
        endif()
      endforeach()
    endforeach()
  endif()
  add_library(caveflyer_${name} STATIC ${sources})
  set(view ${CMAKE_BINARY_DIR}/views/${name})
  get_filename_component(parent ${view}/${folder} DIRECTORY)
  file(MAKE_DIRECTORY ${parent})
  if(NOT EXISTS ${view}/${folder})
    file(CREATE_LINK ${CMAKE_SOURCE_DIR}/src/${folder} ${view}/${folder} SYMBOLIC)
  endif()
  target_include_directories(caveflyer_${name} PUBLIC ${view})
  foreach(used ${arg_USES})
    if(used MATCHES "::")
      target_link_libraries(caveflyer_${name} PUBLIC ${used})
    else()
      target_link_libraries(caveflyer_${name} PUBLIC caveflyer_${used})
    endif()
  endforeach()
endfunction()
