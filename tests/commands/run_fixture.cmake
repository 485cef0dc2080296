# Runs one fixture through qv-invoke and compares its output with the
# expected answers.
#
#   cmake -DQV_INVOKE=... -DFIXTURE=dir/NAME.in.jsonl -DWORK=dir -P run_fixture.cmake
#
# The expected answers are in NAME.out.jsonl beside the requests. When
# NAME.args exists, its whitespace-separated words are added to qv-invoke's
# command line (for example "--setting pin_hash=x" to start locked). When
# NAME.sql exists, its statements run on the new database before the host
# opens it (--seed): rows no command makes, such as documents already
# issued. Every run starts from a new, empty data folder.
#
# qv-invoke runs in WORK, with a copy of fixtures/files/ as WORK/files, so
# requests may name those files by relative paths. Its opener records every
# call in WORK/opener.jsonl; when NAME.opener.jsonl exists, that log must
# equal it, with WORK written as "$WORK".

foreach(v QV_INVOKE FIXTURE WORK)
  if(NOT DEFINED ${v})
    message(FATAL_ERROR "run_fixture.cmake needs -D${v}=...")
  endif()
endforeach()

string(REGEX REPLACE "\\.in\\.jsonl$" "" base "${FIXTURE}")
set(expected_file "${base}.out.jsonl")
set(args_file "${base}.args")
set(seed_file "${base}.sql")
set(opener_file "${base}.opener.jsonl")
get_filename_component(fixtures_dir "${FIXTURE}" DIRECTORY)
if(NOT EXISTS "${expected_file}")
  message(FATAL_ERROR "no expected answers: ${expected_file}")
endif()

set(extra "")
if(EXISTS "${args_file}")
  file(READ "${args_file}" extra_text)
  string(STRIP "${extra_text}" extra_text)
  separate_arguments(extra UNIX_COMMAND "${extra_text}")
endif()
if(EXISTS "${seed_file}")
  list(PREPEND extra --seed "${seed_file}")
endif()

file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")
if(EXISTS "${fixtures_dir}/files")
  file(COPY "${fixtures_dir}/files" DESTINATION "${WORK}")
endif()
execute_process(
  COMMAND "${QV_INVOKE}" --data "${WORK}/data" --docs "${WORK}/docs" --opener-log "${WORK}/opener.jsonl"
          --engine-on-first-use ${extra}
  INPUT_FILE "${FIXTURE}"
  WORKING_DIRECTORY "${WORK}"
  OUTPUT_VARIABLE actual
  ERROR_VARIABLE errors
  RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "qv-invoke exited with ${status}: ${errors}")
endif()

file(READ "${expected_file}" expected)
if(NOT actual STREQUAL expected)
  file(WRITE "${WORK}/actual.jsonl" "${actual}")
  message(FATAL_ERROR "the answers differ from ${expected_file}\n"
                      "--- expected\n${expected}--- actual (also in ${WORK}/actual.jsonl)\n${actual}")
endif()

if(EXISTS "${opener_file}")
  file(READ "${opener_file}" expected_calls)
  set(calls "")
  if(EXISTS "${WORK}/opener.jsonl")
    file(READ "${WORK}/opener.jsonl" calls)
  endif()
  string(REPLACE "${WORK}" "$WORK" calls "${calls}")
  if(NOT calls STREQUAL expected_calls)
    message(FATAL_ERROR "the opener calls differ from ${opener_file}\n"
                        "--- expected\n${expected_calls}--- actual\n${calls}")
  endif()
endif()
