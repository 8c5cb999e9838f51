# Installs the build into an empty staging directory, then checks the installed tree:
# - the desktop entry passes desktop-file-validate without a remark, the metainfo
#   passes appstreamcli's validation, and the two name each other;
# - the entry's Exec= names the installed program and its Icon= the installed icons;
# - each hicolor PNG is a PNG with alpha of the size its folder says;
# - both programs are installed with their gzip-compressed manual pages, sagitor-calc
#   with its bash completion, and the package's changelog beside its copyright.
# Every failure is collected, so one run reports them all.

foreach(tool DESKTOP_FILE_VALIDATE APPSTREAMCLI)
  if(NOT EXISTS "${${tool}}")
    message(FATAL_ERROR "${tool} was not found when configuring; scripts/install-deps installs it")
  endif()
endforeach()

set(failures "")
macro(fail text)
  list(APPEND failures "${text}")
endmacro()

file(REMOVE_RECURSE "${STAGE_DIR}")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${STAGE_DIR}"
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "cmake --install failed (${rc}):\n${out}")
endif()
set(share "${STAGE_DIR}/${DATADIR}")

# One desktop entry and one metainfo file, named after the same id.
file(GLOB desktop_files "${share}/applications/*.desktop")
file(GLOB metainfo_files "${share}/metainfo/*.metainfo.xml")
list(LENGTH desktop_files n_desktop)
list(LENGTH metainfo_files n_metainfo)
if(NOT n_desktop EQUAL 1 OR NOT n_metainfo EQUAL 1)
  message(FATAL_ERROR "expected one desktop entry and one metainfo file, found "
                      "${n_desktop} and ${n_metainfo}")
endif()
get_filename_component(desktop_name "${desktop_files}" NAME)
string(REGEX REPLACE "\\.desktop$" "" app_id "${desktop_name}")

execute_process(COMMAND "${DESKTOP_FILE_VALIDATE}" "${desktop_files}"
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT rc EQUAL 0 OR NOT out STREQUAL "")
  fail("desktop-file-validate (${rc}):\n${out}")
endif()
execute_process(COMMAND "${APPSTREAMCLI}" validate --no-net "${metainfo_files}"
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT rc EQUAL 0)
  fail("appstreamcli validate (${rc}):\n${out}")
endif()

file(READ "${metainfo_files}" metainfo)
get_filename_component(metainfo_name "${metainfo_files}" NAME)
foreach(expected IN ITEMS
        "<id>${app_id}</id>"
        "<launchable type=\"desktop-id\">${desktop_name}</launchable>")
  string(FIND "${metainfo}" "${expected}" at)
  if(at EQUAL -1)
    fail("${metainfo_name} lacks ${expected}")
  endif()
endforeach()
if(NOT metainfo_name STREQUAL "${app_id}.metainfo.xml")
  fail("the metainfo file ${metainfo_name} is not named after ${desktop_name}")
endif()

# What the desktop entry starts and shows.
file(STRINGS "${desktop_files}" exec_line REGEX "^Exec=")
file(STRINGS "${desktop_files}" icon_line REGEX "^Icon=")
string(REGEX REPLACE "^Exec=([^ ]+).*" "\\1" exec "${exec_line}")
string(REGEX REPLACE "^Icon=" "" icon "${icon_line}")
if(NOT EXISTS "${STAGE_DIR}/${BINDIR}/${exec}")
  fail("Exec=${exec} is not installed in ${BINDIR}")
endif()
set(hicolor "${share}/icons/hicolor")
if(NOT EXISTS "${hicolor}/scalable/apps/${icon}.svg")
  fail("no scalable icon ${icon}.svg")
endif()

# A PNG starts with its 8-byte signature and the IHDR chunk: length, "IHDR", width and
# height as 4-byte big-endian numbers, bit depth, colour type (6 = RGB with alpha).
foreach(size IN ITEMS 16 32 48 64 128 256)
  set(png "${hicolor}/${size}x${size}/apps/${icon}.png")
  if(NOT EXISTS "${png}")
    fail("no ${size}x${size} icon ${icon}.png")
    continue()
  endif()
  file(READ "${png}" header LIMIT 26 HEX)
  string(SUBSTRING "${header}" 0 32 signature_and_chunk)
  string(SUBSTRING "${header}" 32 8 width_hex)
  string(SUBSTRING "${header}" 40 8 height_hex)
  string(SUBSTRING "${header}" 50 2 colour_type)
  math(EXPR width "0x${width_hex}")
  math(EXPR height "0x${height_hex}")
  if(NOT signature_and_chunk STREQUAL "89504e470d0a1a0a0000000d49484452")
    fail("${size}x${size}/apps/${icon}.png is not a PNG")
  elseif(NOT width EQUAL size OR NOT height EQUAL size OR NOT colour_type STREQUAL "06")
    fail("${size}x${size}/apps/${icon}.png is ${width} x ${height}, colour type ${colour_type}")
  endif()
endforeach()

# The command-line tool, the manual pages, the completion and the changelog. A gzip file
# starts with 1f 8b, then 08 (deflate).
if(NOT EXISTS "${STAGE_DIR}/${BINDIR}/sagitor-calc")
  fail("sagitor-calc is not installed in ${BINDIR}")
endif()
foreach(gz IN ITEMS "${MANDIR}/man1/sagitor.1.gz" "${MANDIR}/man1/sagitor-calc.1.gz"
               "${DATADIR}/doc/sagitor/changelog.Debian.gz")
  if(NOT EXISTS "${STAGE_DIR}/${gz}")
    fail("${gz} is not installed")
    continue()
  endif()
  file(READ "${STAGE_DIR}/${gz}" magic LIMIT 3 HEX)
  if(NOT magic STREQUAL "1f8b08")
    fail("${gz} is not gzip-compressed")
  endif()
endforeach()
if(NOT EXISTS "${share}/bash-completion/completions/sagitor-calc")
  fail("no bash completion for sagitor-calc")
endif()

if(failures)
  list(JOIN failures "\n" text)
  message(FATAL_ERROR "${text}")
endif()
