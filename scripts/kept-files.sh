# Sourced by scripts/test.sh: the files a test run keeps while its tests run. The build's Wine
# wrapper keeps each program's output in Testing/wine-run of its build and the process tests keep
# each Wine start's in Testing/wine-starts; a test that ctest ends at its time limit leaves its
# files there, to be read after the run.

# Removes what the tests of earlier runs of the build left; nothing else of its Testing folder.
kept_files_remove() {
  rm -rf "$1/Testing/wine-run" "$1/Testing/wine-starts"
}
