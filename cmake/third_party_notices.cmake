# The notices of the code of others that a program carries, composed from the licence
# files of the very sources it was built from (run with cmake -P):
#   -DOUTPUT=FILE -DSTYLE=text|debian -DENTRIES="TITLE|FILE;TITLE|FILE..." [-DHEAD=FILE]
# text: a plain read-me, each title over the whole of its files, in Windows' line endings
# (for the Windows archive). debian: HEAD (the game's own copyright file) followed by one
# Files paragraph whose comment quotes each file whole, as machine-readable copyright
# files quote text (a space before each line, " ." for an empty one).
cmake_minimum_required(VERSION 3.20)
foreach(needed OUTPUT STYLE ENTRIES)
  if(NOT DEFINED ${needed})
    message(FATAL_ERROR "third_party_notices: ${needed} is not given")
  endif()
endforeach()

if(STYLE STREQUAL "text")
  string(CONCAT out "Notices of the code of others in caveflyer.exe and caveflyer.com\n\n"
          "The programs are linked with the libraries below, whose licences ask that their\n"
          "notices go with the programs. Each is quoted whole from the source that was built.\n")
else()
  file(READ "${HEAD}" out)
  string(APPEND out "\nFiles: src/formats/float_text.cpp\n"
                    "Copyright: 2026 the caveflyer developers\n"
                    "License: Expat\n"
                    "Comment: The program carries code of the header-only libraries below, compiled\n"
                    " in with this file. Their copyright files, as Debian ships them, follow whole.\n")
endif()
string(REPLACE "^^" ";" entries "${ENTRIES}")
foreach(entry ${entries})
  string(FIND "${entry}" "|" bar)
  string(SUBSTRING "${entry}" 0 ${bar} title)
  math(EXPR from "${bar} + 1")
  string(SUBSTRING "${entry}" ${from} -1 files)
  string(REPLACE "|" ";" files "${files}")
  string(LENGTH "${title}" width)
  string(REPEAT "=" ${width} rule)
  if(STYLE STREQUAL "text")
    string(APPEND out "\n\n${title}\n${rule}\n")
  else()
    string(APPEND out " .\n ${title}\n ${rule}\n")
  endif()
  foreach(file ${files})
    if(NOT EXISTS "${file}")
      message(FATAL_ERROR "third_party_notices: ${file} is missing")
    endif()
    file(READ "${file}" text)
    string(REGEX REPLACE "\r\n" "\n" text "${text}")
    string(REGEX REPLACE "\n+$" "" text "${text}")
    if(STYLE STREQUAL "text")
      string(APPEND out "\n${text}\n")
    else()
      # Quoted: each line after a space, an empty one as " .".
      string(REGEX REPLACE "\n[ \t]*\n" "\n.\n" text "${text}")
      string(REGEX REPLACE "\n[ \t]*\n" "\n.\n" text "${text}")
      string(REGEX REPLACE "\n" "\n " text "${text}")
      string(APPEND out " .\n ${text}\n")
    endif()
  endforeach()
endforeach()
if(STYLE STREQUAL "text")
  string(REGEX REPLACE "\n" "\r\n" out "${out}")
endif()
file(WRITE "${OUTPUT}.new" "${out}")
file(RENAME "${OUTPUT}.new" "${OUTPUT}")
