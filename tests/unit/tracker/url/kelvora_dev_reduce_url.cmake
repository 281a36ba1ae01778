# Runs `kelvora-dev reduce-url` on a few lines and checks its answers and exit
# codes. Called with -DKELVORA_DEV=<path of kelvora-dev>.
function(run_reduce_url input expected_output expected_code expected_error)
  set(input_file ${CMAKE_CURRENT_BINARY_DIR}/reduce_url_input.txt)
  file(WRITE ${input_file} "${input}")
  execute_process(COMMAND ${KELVORA_DEV} reduce-url
    INPUT_FILE ${input_file}
    OUTPUT_VARIABLE output ERROR_VARIABLE errors RESULT_VARIABLE code)
  if(NOT code STREQUAL "${expected_code}")
    message(FATAL_ERROR "exit code ${code}, expected ${expected_code}; stderr: ${errors}")
  endif()
  if(NOT output STREQUAL "${expected_output}")
    message(FATAL_ERROR "output:\n${output}\nexpected:\n${expected_output}")
  endif()
  if(NOT errors MATCHES "${expected_error}")
    message(FATAL_ERROR "unexpected stderr: ${errors}")
  endif()
endfunction()

run_reduce_url(
  "\"https://Mail.Example.COM:8443/Inbox/1?x#y\"\n\"about:blank\"\n\"https://example.com/\"\n"
  "{\"domain\":\"mail.example.com\",\"section\":\"inbox\"}\nnull\n{\"domain\":\"example.com\",\"section\":\"\"}\n"
  0 "^$")
run_reduce_url(
  "\"http://[::1]/x\"\n\"\"\n{\"url\": \"https://example.com/\"}\n\"https://never.example/\"\n"
  "{\"domain\":\"[::1]\",\"section\":\"x\"}\nnull\n"
  1 "^kelvora-dev reduce-url: line 3 is not a JSON string\n$")
run_reduce_url("\"https://a.example/b\"\n\"unterminated\n" "{\"domain\":\"a.example\",\"section\":\"b\"}\n" 1
  "line 2 is not a JSON string")
