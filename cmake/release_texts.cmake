# Texts that ship with a release, made from the files a developer edits: the man page with the
# version and date in its header, the Debian changelog from CHANGELOG.md, the Debian copyright
# file from LICENSE, and the Windows zip's README.txt from docs/README-windows.txt.
#
# The files are read whole and cut at line ends with string(FIND): CMake lists would split the
# texts at every ';' and treat '[' and ']' specially, and these texts are full of both.

# Sets OUT_LINE to the first line of the variable named TEXT_VAR (without its line end) and
# removes that line from it.
macro(vtq_pop_line TEXT_VAR OUT_LINE)
  string(FIND "${${TEXT_VAR}}" "\n" _vtq_nl)
  if(_vtq_nl EQUAL -1)
    set(${OUT_LINE} "${${TEXT_VAR}}")
    set(${TEXT_VAR} "")
  else()
    string(SUBSTRING "${${TEXT_VAR}}" 0 ${_vtq_nl} ${OUT_LINE})
    math(EXPR _vtq_nl "${_vtq_nl} + 1")
    string(SUBSTRING "${${TEXT_VAR}}" ${_vtq_nl} -1 ${TEXT_VAR})
  endif()
endmacro()

# The newest release in CHANGELOG.md: its version and its ISO date. A version in CMake without an
# entry of its own is a release nobody described, so the build stops.
function(vtq_newest_release CHANGELOG OUT_DATE)
  file(READ "${CHANGELOG}" text)
  string(REGEX MATCH "\n## ([^ \n]+) [^\n]* ([0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9])\n" heading
    "${text}")
  if(NOT heading)
    message(FATAL_ERROR "${CHANGELOG} has no release heading like '## 1.2.3 — 2026-01-31'")
  endif()
  if(NOT CMAKE_MATCH_1 STREQUAL PROJECT_VERSION)
    message(FATAL_ERROR "The project's version is ${PROJECT_VERSION} but the newest release in "
      "${CHANGELOG} is ${CMAKE_MATCH_1}: describe the release there first")
  endif()
  set(${OUT_DATE} "${CMAKE_MATCH_2}" PARENT_SCOPE)
endfunction()

# The date of an ISO day (YYYY-MM-DD) in the form Debian changelogs use, at midnight UTC, or at
# the hour given as a third argument.
function(vtq_rfc2822_date ISO_DATE OUT_VAR)
  set(hour "00")
  if(ARGC GREATER 2)
    set(hour "${ARGV2}")
  endif()
  string(REGEX MATCH "^([0-9]+)-0?([0-9]+)-0?([0-9]+)$" _ "${ISO_DATE}")
  set(year ${CMAKE_MATCH_1})
  set(month ${CMAKE_MATCH_2})
  set(day ${CMAKE_MATCH_3})
  # Sakamoto's rule for the day of the week, 0 being Sunday.
  set(month_offsets 0 3 2 5 0 3 5 1 4 6 2 4)
  math(EXPR index "${month} - 1")
  list(GET month_offsets ${index} offset)
  set(y ${year})
  if(month LESS 3)
    math(EXPR y "${y} - 1")
  endif()
  math(EXPR weekday "(${y} + ${y} / 4 - ${y} / 100 + ${y} / 400 + ${offset} + ${day}) % 7")
  set(weekdays Sun Mon Tue Wed Thu Fri Sat)
  set(months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
  list(GET weekdays ${weekday} weekday_name)
  list(GET months ${index} month_name)
  if(day LESS 10)
    set(day "0${day}")
  endif()
  set(${OUT_VAR} "${weekday_name}, ${day} ${month_name} ${year} ${hour}:00:00 +0000" PARENT_SCOPE)
endfunction()

# docs/vtq.1 with the version and release date in its header. The source page leaves both out,
# so that `man -l docs/vtq.1` never shows a stale version.
function(vtq_man_page_text SOURCE DATE OUT_VAR)
  file(READ "${SOURCE}" text)
  set(header_pattern "\n\\.TH VTQ 1 \"[^\"\n]*\" \"vtq[^\"\n]*\"")
  string(REGEX MATCH "${header_pattern}" header "${text}")
  if(NOT header)
    message(FATAL_ERROR "${SOURCE} has no header line '.TH VTQ 1 \"\" \"vtq\" ...'")
  endif()
  string(REGEX REPLACE "${header_pattern}" "\n.TH VTQ 1 \"${DATE}\" \"vtq ${PROJECT_VERSION}\""
    text "${text}")
  set(${OUT_VAR} "${text}" PARENT_SCOPE)
endfunction()

# CHANGELOG.md as a Debian changelog: every '## VERSION — DATE' section becomes an entry, its
# '- ' items become '  * ' items and their continuation lines stay indented under them. Debian
# wants changelog lines of at most 80 columns, so CHANGELOG.md keeps its items within 78.
function(vtq_debian_changelog_text CHANGELOG MAINTAINER OUT_VAR)
  file(READ "${CHANGELOG}" rest)
  set(result "")
  set(trailer "")
  set(previous_date "")
  set(same_day 0)
  while(NOT rest STREQUAL "")
    vtq_pop_line(rest line)
    set(item "")
    if(line MATCHES "^## ([^ ]+) .* ([0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9])$")
      set(version "${CMAKE_MATCH_1}")
      # Releases of one day are told apart by the hour, the newest (first) the latest, as
      # Debian wants every entry later than the one below it.
      if(CMAKE_MATCH_2 STREQUAL previous_date)
        math(EXPR same_day "${same_day} + 1")
      else()
        set(same_day 0)
      endif()
      set(previous_date "${CMAKE_MATCH_2}")
      math(EXPR hour "23 - ${same_day}")
      if(hour LESS 10)
        set(hour "0${hour}")
      endif()
      vtq_rfc2822_date("${CMAKE_MATCH_2}" date ${hour})
      string(APPEND result "${trailer}vtq (${version}) unstable; urgency=medium\n\n")
      set(trailer "\n -- ${MAINTAINER}  ${date}\n\n")
    elseif(trailer STREQUAL "" OR line STREQUAL "")
      # The title and the introduction come before the first release; blank lines separate
      # nothing inside an entry.
    elseif(line MATCHES "^- (.*)$")
      set(item "  * ${CMAKE_MATCH_1}")
    elseif(line MATCHES "^  (.*)$")
      set(item "    ${CMAKE_MATCH_1}")
    else()
      message(FATAL_ERROR "${CHANGELOG}: a release holds '- ' items only, not: ${line}")
    endif()
    string(LENGTH "${item}" length)
    if(length GREATER 80)
      message(FATAL_ERROR "${CHANGELOG}: keep items within 78 columns: ${line}")
    endif()
    if(NOT item STREQUAL "")
      string(APPEND result "${item}\n")
    endif()
  endwhile()
  if(trailer STREQUAL "")
    message(FATAL_ERROR "${CHANGELOG} describes no release")
  endif()
  string(REGEX REPLACE "\n\n$" "\n" trailer "${trailer}")
  set(${OUT_VAR} "${result}${trailer}" PARENT_SCOPE)
endfunction()

# LICENSE as a Debian copyright file in the machine-readable format. The MIT licence is called
# Expat there, since "MIT" names several different texts.
function(vtq_debian_copyright_text LICENSE OUT_VAR)
  file(READ "${LICENSE}" rest)
  set(holder "")
  set(body "")
  while(NOT rest STREQUAL "")
    vtq_pop_line(rest line)
    if(holder STREQUAL "")
      if(line MATCHES "^Copyright \\(c\\) (.+)$")
        set(holder "${CMAKE_MATCH_1}")
        vtq_pop_line(rest line)  # the blank line after it
      endif()
    elseif(line STREQUAL "")
      string(APPEND body " .\n")
    else()
      string(APPEND body " ${line}\n")
    endif()
  endwhile()
  if(holder STREQUAL "" OR body STREQUAL "")
    message(FATAL_ERROR "${LICENSE} has no line 'Copyright (c) YEAR HOLDER' before its text")
  endif()
  set(${OUT_VAR} "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: vtq

Files: *
Copyright: ${holder}
License: Expat

License: Expat
${body}" PARENT_SCOPE)
endfunction()

# The zip's README.txt: docs/README-windows.txt, written for a Windows user, with the project's
# version in its title. Only @PROJECT_VERSION@ is replaced, so that %NAME% and ${NAME} in its
# examples stay as they are.
function(vtq_windows_readme_text README OUT_VAR)
  file(READ "${README}" text)
  if(NOT text MATCHES "^vtq @PROJECT_VERSION@ for Windows\n")
    message(FATAL_ERROR "${README} does not begin with 'vtq @PROJECT_VERSION@ for Windows'")
  endif()
  string(REPLACE "@PROJECT_VERSION@" "${PROJECT_VERSION}" text "${text}")
  set(${OUT_VAR} "${text}" PARENT_SCOPE)
endfunction()

# TEXT with CR LF line ends, as Notepad and every Windows tool expect.
function(vtq_crlf_text TEXT OUT_VAR)
  string(REPLACE "\r\n" "\n" text "${TEXT}")
  string(REPLACE "\n" "\r\n" text "${text}")
  set(${OUT_VAR} "${text}" PARENT_SCOPE)
endfunction()
