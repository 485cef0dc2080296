# Writes the licence notices compiled into the program, from the licence
# files of what the program ships: the Debian packages it links (their
# /usr/share/doc/<package>/copyright files) and the npm packages of the
# typesetting helper (installed from engine/package-lock.json). Nothing of
# the notice is written by hand, so it cannot drift from the build.
#
#   cmake -DPACKAGES=<file: one Debian package a line> -DENGINE_DIR=<engine>
#         -DFONT_LICENCE=<fonts/LICENSE-OFL.txt> -DOUT=<generated .cc>
#         -P gen_licences.cmake
#
# The generated file defines quorvane::kGeneratedLibrariesText (the whole
# library notice) and quorvane::kFontLicenceBody (the fonts' licence file),
# every line ending in CR LF.

cmake_minimum_required(VERSION 3.25)

foreach(v PACKAGES ENGINE_DIR FONT_LICENCE OUT)
  if(NOT DEFINED ${v})
    message(FATAL_ERROR "gen_licences: -D${v}=... is required")
  endif()
endforeach()

# Debian's short licence names (and the npm packages' SPDX ids) to the
# heading's name and SPDX id. A licence missing here stops the build, so a
# new dependency is never listed under a guessed name.
function(qv_licence_heading short out_name out_id)
  set(n "")
  set(i "")
  # A compound ("A and B and C", as GLib's own files carry) is known when
  # every part is; its heading names them all, its id joins them with AND.
  string(FIND "${short}" " and " compound)
  if(compound GREATER_EQUAL 0)
    string(REPLACE " and " ";" parts "${short}")
    set(names "")
    set(ids "")
    foreach(part IN LISTS parts)
      qv_licence_heading("${part}" part_name part_id)
      if(part_name STREQUAL "")
        set(${out_name} "" PARENT_SCOPE)
        set(${out_id} "" PARENT_SCOPE)
        return()
      endif()
      list(APPEND names "${part_name}")
      list(APPEND ids "${part_id}")
    endforeach()
    list(JOIN names " and " n)
    list(JOIN ids " AND " i)
    set(${out_name} "${n}" PARENT_SCOPE)
    set(${out_id} "${i}" PARENT_SCOPE)
    return()
  endif()
  if(short STREQUAL "Apache-2.0")
    set(n "Apache License 2.0")
    set(i "Apache-2.0")
  elseif(short STREQUAL "MIT" OR short STREQUAL "Expat")
    set(n "MIT License")
    set(i "MIT")
  elseif(short STREQUAL "ISC")
    set(n "ISC License")
    set(i "ISC")
  elseif(short STREQUAL "Boost" OR short STREQUAL "BSL-1.0")
    set(n "Boost Software License 1.0")
    set(i "BSL-1.0")
  elseif(short STREQUAL "FTL")
    set(n "Freetype Project License")
    set(i "FTL")
  elseif(short STREQUAL "LGPL-2.1")
    set(n "GNU Lesser General Public License v2.1")
    set(i "LGPL-2.1")
  elseif(short STREQUAL "LGPL-2.1+")
    set(n "GNU Lesser General Public License v2.1 or later")
    set(i "LGPL-2.1-or-later")
  elseif(short STREQUAL "public-domain")
    set(n "Public Domain")
    set(i "LicenseRef-public-domain")
  elseif(short STREQUAL "BSD-2-clause" OR short STREQUAL "BSD-2-Clause")
    set(n "BSD 2-Clause License")
    set(i "BSD-2-Clause")
  elseif(short STREQUAL "BSD-3-clause" OR short STREQUAL "BSD-3-Clause")
    set(n "BSD 3-Clause License")
    set(i "BSD-3-Clause")
  elseif(short STREQUAL "curl")
    set(n "curl License")
    set(i "curl")
  elseif(short STREQUAL "Zlib" OR short STREQUAL "zlib")
    set(n "zlib License")
    set(i "Zlib")
  elseif(short STREQUAL "CC0 or Apache-2.0")
    set(n "Creative Commons Zero v1.0 Universal or Apache License 2.0")
    set(i "CC0-1.0 OR Apache-2.0")
  elseif(short STREQUAL "LGPL-2+ and LGPL-2.1+ and FSFULLR and CC0-1.0 and Janik-permissive and Iconv-PD and Mingw-PD and Old-GLib-Tests-permissive")
    # GLib: LGPL for the library, with permissive notices on a few files.
    set(n "GNU Lesser General Public License v2.1 or later, with permissive notices")
    set(i "LGPL-2.0-or-later AND LGPL-2.1-or-later AND FSFULLR AND CC0-1.0 AND LicenseRef-Janik-permissive AND LicenseRef-Iconv-PD AND LicenseRef-Mingw-PD AND LicenseRef-Old-GLib-Tests-permissive")
  elseif(short STREQUAL "LGPL-2+")
    set(n "GNU Library General Public License v2 or later")
    set(i "LGPL-2.0-or-later")
  elseif(short STREQUAL "FSFULLR")
    set(n "FSF Unlimited License (with License Retention)")
    set(i "FSFULLR")
  elseif(short STREQUAL "CC0-1.0")
    set(n "Creative Commons Zero v1.0 Universal")
    set(i "CC0-1.0")
  elseif(short STREQUAL "Janik-permissive")
    set(n "Janik permissive licence")
    set(i "LicenseRef-Janik-permissive")
  elseif(short STREQUAL "Iconv-PD")
    set(n "Public Domain (iconv)")
    set(i "LicenseRef-Iconv-PD")
  elseif(short STREQUAL "Mingw-PD")
    set(n "Public Domain (MinGW)")
    set(i "LicenseRef-Mingw-PD")
  elseif(short STREQUAL "LGPL-2.1 or LGPL-3 or GPL-3")
    set(n "GNU Lesser General Public License v2.1 or GNU Lesser General Public License v3 or GNU General Public License v3")
    set(i "LGPL-2.1 OR LGPL-3.0 OR GPL-3.0")
  elseif(short STREQUAL "Old-GLib-Tests-permissive")
    set(n "Old GLib tests permissive licence")
    set(i "LicenseRef-Old-GLib-Tests-permissive")
  endif()
  set(${out_name} "${n}" PARENT_SCOPE)
  set(${out_id} "${i}" PARENT_SCOPE)
endfunction()

# Text with CR removed, trailing blank lines dropped and one final newline.
function(qv_clean_text text out)
  string(REPLACE "\r" "" t "${text}")
  string(REGEX REPLACE "[ \t\n]+$" "" t "${t}")
  set(${out} "${t}\n" PARENT_SCOPE)
endfunction()

# The entries: parallel variables E_<k>_LIB (library line), E_<k>_NAME,
# E_<k>_ID and E_<k>_TEXT.
set(count 0)
function(qv_add_entry lib short text)
  qv_licence_heading("${short}" heading_name heading_id)
  if(heading_name STREQUAL "")
    message(FATAL_ERROR "gen_licences: no heading known for the licence '${short}' of ${lib}; "
                        "add it to qv_licence_heading in ${CMAKE_CURRENT_LIST_FILE}")
  endif()
  qv_clean_text("${text}" clean)
  set(E_${count}_LIB "${lib}" PARENT_SCOPE)
  set(E_${count}_NAME "${heading_name}" PARENT_SCOPE)
  set(E_${count}_ID "${heading_id}" PARENT_SCOPE)
  set(E_${count}_TEXT "${clean}" PARENT_SCOPE)
  math(EXPR next "${count} + 1")
  set(count ${next} PARENT_SCOPE)
endfunction()

# ---------------------------------------------------------------- Debian

file(STRINGS "${PACKAGES}" debian_packages)
foreach(pkg IN LISTS debian_packages)
  if(pkg STREQUAL "")
    continue()
  endif()
  execute_process(COMMAND dpkg-query -W -f=\${Version} ${pkg}
                  OUTPUT_VARIABLE version RESULT_VARIABLE rc ERROR_QUIET)
  set(copyright "/usr/share/doc/${pkg}/copyright")
  if(NOT rc EQUAL 0 OR version STREQUAL "" OR NOT EXISTS "${copyright}")
    message(FATAL_ERROR "gen_licences: the Debian package ${pkg} that the program links is not "
                        "installed (or has no ${copyright}); run scripts/install-deps")
  endif()
  file(READ "${copyright}" text)
  # The licence of the package's own files: the first License: after "Files: *".
  string(FIND "\n${text}" "\nFiles: *\n" at)
  set(short "")
  if(at GREATER_EQUAL 0)
    string(SUBSTRING "${text}" ${at} -1 stanza)
    string(REGEX MATCH "\nLicense:([^\n]*)" m "${stanza}")
    set(short "${CMAKE_MATCH_1}")
  else()
    # Without a "Files: *" stanza (libayatana-appindicator3-1 lists its
    # sources by name), the first stanza, which holds the library's own
    # sources, gives it.
    string(REGEX MATCH "\nLicense:([^\n]*)" m "${text}")
    set(short "${CMAKE_MATCH_1}")
  endif()
  string(STRIP "${short}" short)
  if(short STREQUAL "")
    message(FATAL_ERROR "gen_licences: ${copyright} names no licence for 'Files: *'")
  endif()
  qv_add_entry("${pkg} ${version}" "${short}" "${text}")
endforeach()

# ---------------------------------------------------------------- npm

set(lock "${ENGINE_DIR}/package-lock.json")
file(READ "${lock}" lock_json)
string(JSON n_packages LENGTH "${lock_json}" packages)
math(EXPR last "${n_packages} - 1")
set(npm_without_file "")
foreach(k RANGE ${last})
  string(JSON path MEMBER "${lock_json}" packages ${k})
  if(NOT path MATCHES "^node_modules/")
    continue()
  endif()
  set(dir "${ENGINE_DIR}/${path}")
  # Optional packages for other platforms are in the lock file but not
  # installed, and so not shipped.
  string(JSON optional ERROR_VARIABLE no_optional GET "${lock_json}" packages "${path}" optional)
  if(NOT EXISTS "${dir}/package.json")
    if(optional STREQUAL "ON" OR optional STREQUAL "true")
      continue()
    endif()
    message(FATAL_ERROR "gen_licences: ${dir} is missing; run scripts/install-deps "
                        "(npm ci in ${ENGINE_DIR})")
  endif()
  file(READ "${dir}/package.json" pj)
  string(JSON name GET "${pj}" name)
  string(JSON version GET "${pj}" version)
  string(JSON licence ERROR_VARIABLE no_licence GET "${pj}" license)
  if(no_licence)
    message(FATAL_ERROR "gen_licences: ${dir}/package.json declares no licence")
  endif()
  file(GLOB files LIST_DIRECTORIES false "${dir}/*")
  set(licence_file "")
  foreach(f IN LISTS files)
    get_filename_component(base "${f}" NAME)
    string(TOUPPER "${base}" upper)
    if(upper MATCHES "^(LICEN[CS]E|COPYING)")
      set(licence_file "${f}")
      break()
    endif()
  endforeach()
  if(licence_file STREQUAL "")
    list(APPEND npm_without_file "${path}")
    set(NPM_${path}_LIB "${name} ${version}")
    set(NPM_${path}_LICENCE "${licence}")
    continue()
  endif()
  file(READ "${licence_file}" text)
  set(NPM_${path}_ENTRY ${count})
  qv_add_entry("${name} ${version}" "${licence}" "${text}")
endforeach()

# A package without a licence file of its own (a platform binary) ships as
# part of the package that depends on it and carries that package's text,
# when both declare the same licence. Anything else stops the build.
foreach(path IN LISTS npm_without_file)
  set(found "")
  foreach(k RANGE ${last})
    string(JSON parent MEMBER "${lock_json}" packages ${k})
    if(NOT DEFINED NPM_${parent}_ENTRY)
      continue()
    endif()
    get_filename_component(dep "${path}" NAME)
    get_filename_component(scope "${path}" DIRECTORY)
    get_filename_component(scope "${scope}" NAME)
    if(scope MATCHES "^@")
      set(dep "${scope}/${dep}")
    endif()
    foreach(kind dependencies optionalDependencies)
      string(JSON v ERROR_VARIABLE none GET "${lock_json}" packages "${parent}" ${kind} "${dep}")
      if(NOT none)
        set(found "${parent}")
      endif()
    endforeach()
  endforeach()
  if(found STREQUAL "")
    message(FATAL_ERROR "gen_licences: ${path} ships no licence file and no package that depends "
                        "on it carries one")
  endif()
  qv_licence_heading("${NPM_${path}_LICENCE}" own_name own_id)
  set(e ${NPM_${found}_ENTRY})
  if(NOT own_id STREQUAL E_${e}_ID)
    message(FATAL_ERROR "gen_licences: ${path} declares ${NPM_${path}_LICENCE} but ${found} "
                        "carries ${E_${e}_ID}")
  endif()
  set(E_${count}_LIB "${NPM_${path}_LIB}")
  set(E_${count}_NAME "${E_${e}_NAME}")
  set(E_${count}_ID "${E_${e}_ID}")
  set(E_${count}_TEXT "${E_${e}_TEXT}")
  math(EXPR count "${count} + 1")
endforeach()

if(count EQUAL 0)
  message(FATAL_ERROR "gen_licences: no library found")
endif()

# ---------------------------------------------------------------- sections

# Sort keys compare byte by byte as hex: licence name, then text, then the
# library line; "00" ends each part, so a shorter prefix sorts first.
function(qv_hex s out)
  string(HEX "${s}" h)
  set(${out} "${h}" PARENT_SCOPE)
endfunction()
set(keys "")
math(EXPR last_entry "${count} - 1")
foreach(k RANGE ${last_entry})
  qv_hex("${E_${k}_NAME}" hn)
  qv_hex("${E_${k}_TEXT}" ht)
  qv_hex("${E_${k}_LIB}" hl)
  list(APPEND keys "${hn}00${ht}00${hl}00-${k}")
endforeach()
list(SORT keys)

string(REPEAT "-" 80 rule)
set(title "Open-source libraries with their licences")
string(LENGTH "${title}" title_len)
string(REPEAT "=" ${title_len} underline)
set(out "${title}\n${underline}\n\n")
string(APPEND out "This list is generated at build time from the licence files of the libraries the\n"
                  "program ships: the Debian packages it links and the npm packages of its\n"
                  "typesetting helper. It is never edited by hand.\n\n")
set(prev_name "")
set(prev_text "")
set(first TRUE)
foreach(key IN LISTS keys)
  string(REGEX REPLACE "^.*-([0-9]+)$" "\\1" k "${key}")
  if(NOT first AND E_${k}_NAME STREQUAL prev_name AND E_${k}_TEXT STREQUAL prev_text)
    # Same licence text: one more library line in the open section.
    string(APPEND libs "  - ${E_${k}_LIB}\n")
    continue()
  endif()
  if(NOT first)
    string(APPEND out "${libs}\n${prev_text}\n")
  endif()
  set(first FALSE)
  string(APPEND out "${rule}\n${E_${k}_NAME} (${E_${k}_ID})\n${rule}\nUsed by:\n")
  set(libs "  - ${E_${k}_LIB}\n")
  set(prev_name "${E_${k}_NAME}")
  set(prev_text "${E_${k}_TEXT}")
endforeach()
string(APPEND out "${libs}\n${prev_text}")

# ---------------------------------------------------------------- C++ text

# One string literal per line, each ending in CR LF.
function(qv_cxx_literal text out)
  string(REPLACE "\\" "\\\\" t "${text}")
  string(REPLACE "\"" "\\\"" t "${t}")
  string(REPLACE "\t" "\\t" t "${t}")
  string(REPLACE "?" "\\?" t "${t}")
  string(REGEX REPLACE "\n$" "" t "${t}")
  string(REPLACE "\n" "\\r\\n\"\n    \"" t "${t}")
  set(${out} "    \"${t}\\r\\n\"" PARENT_SCOPE)
endfunction()

file(READ "${FONT_LICENCE}" font_licence)
qv_clean_text("${font_licence}" font_licence)
qv_cxx_literal("${font_licence}" font_literal)
qv_cxx_literal("${out}" libraries_literal)

string(CONCAT cc "// Generated at build time by cmake/gen_licences.cmake from the licence files\n"
       "// of the shipped libraries and fonts. Do not edit.\n"
       "#include <string_view>\n\n"
       "namespace quorvane {\n\n"
       "extern const std::string_view kGeneratedLibrariesText;\n"
       "extern const std::string_view kFontLicenceBody;\n\n"
       "const std::string_view kGeneratedLibrariesText =\n${libraries_literal};\n\n"
       "const std::string_view kFontLicenceBody =\n${font_literal};\n\n"
       "}  // namespace quorvane\n")
file(WRITE "${OUT}.tmp" "${cc}")
file(COPY_FILE "${OUT}.tmp" "${OUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUT}.tmp")
