# SPDX-License-Identifier: GPL-3.0-or-later
# Export benchmarks: the cost of one /metrics and /readings.json text and of publishing a cycle.
# Whole-program figures (requests a second, the cost while scraped, hostile clients) come from
# bench/measure_export.sh.
add_executable(bench_export ${CMAKE_CURRENT_LIST_DIR}/bench_export.cpp)
target_link_libraries(bench_export PRIVATE varno_monitor benchmark::benchmark)
