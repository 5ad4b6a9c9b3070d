# SPDX-License-Identifier: GPL-3.0-or-later
# Settings benchmarks: the load of a settings file whose number is not one, short and 1 MB long.
add_executable(bench_settings ${CMAKE_CURRENT_LIST_DIR}/bench_settings.cpp)
target_link_libraries(bench_settings PRIVATE varno_settings benchmark::benchmark)
