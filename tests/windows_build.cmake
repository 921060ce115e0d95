# The Windows cross build whose programs the Windows tests check and run under wine, and where each
# lands in it (tests/windows_shell builds the test programs there). Every such test requires the
# fixture windows_build: its first step brings that build up to date, so a change to the Windows
# sources is rebuilt before any test runs, and a build that fails stops them.
set(ZORVIK_MINGW_BUILD_DIR ${PROJECT_SOURCE_DIR}/build/mingw CACHE PATH
    "The mingw cross build (preset mingw) whose programs the Windows tests run")
set(ZORVIK_WINDOWS_EXE ${ZORVIK_MINGW_BUILD_DIR}/zorvik.exe)
set(ZORVIK_WINDOWS_MAP ${ZORVIK_MINGW_BUILD_DIR}/zorvik.map)
set(ZORVIK_WINDOWS_SELFCHECK ${ZORVIK_MINGW_BUILD_DIR}/zorvik-selfcheck.exe)
set(ZORVIK_WINDOWS_PROGRAMS ${ZORVIK_MINGW_BUILD_DIR}/test-programs)
set(ZORVIK_WINDOWS_RECORDS ${ZORVIK_WINDOWS_PROGRAMS}/window_records.exe)
set(ZORVIK_WINDOWS_STANDIN ${ZORVIK_WINDOWS_PROGRAMS}/standin/EmbeddedBrowserWebView.dll)
set(ZORVIK_WINDOWS_NO_ENTRY_DLL ${ZORVIK_WINDOWS_PROGRAMS}/no_entry_point/EmbeddedBrowserWebView.dll)
set(ZORVIK_WINDOWS_CHROMIUM_STANDIN
    ${ZORVIK_WINDOWS_PROGRAMS}/chromium_standin/EmbeddedBrowserWebView.dll)

# The booted wine prefix each wine test copies (tests/support/wine.py).
set(ZORVIK_WINE_TEMPLATE ${PROJECT_BINARY_DIR}/tests/wine-template)

add_test(NAME windows_build
         COMMAND ${PROJECT_SOURCE_DIR}/tests/support/windows_build.sh ${ZORVIK_MINGW_BUILD_DIR})
set_tests_properties(windows_build PROPERTIES FIXTURES_SETUP windows_build SKIP_RETURN_CODE 77
                     TIMEOUT 1800 PROCESSORS 2)

# zorvik_windows_test(<test> ...): the tests run the Windows build's programs. Each takes from ten
# seconds to a minute: a cost that starts them first on a new tree, before the short ones. Their
# wine sessions start the programs as a user's desktop does (run_as_user.exe, tests/support/wine.py).
function(zorvik_windows_test)
  set_tests_properties(${ARGN} PROPERTIES FIXTURES_REQUIRED windows_build COST 30)
  set_property(TEST ${ARGN} APPEND PROPERTY ENVIRONMENT
               "ZORVIK_WINE_RUN_AS_USER=${ZORVIK_WINDOWS_PROGRAMS}/run_as_user.exe")
endfunction()
