# SPDX-License-Identifier: GPL-3.0-or-later
# hwmon benchmarks: one reading pass (and the history store's share) and one directory scan on fake
# sysfs trees in a temporary directory.
add_executable(bench_hwmon ${CMAKE_CURRENT_LIST_DIR}/bench_hwmon.cpp)
target_include_directories(bench_hwmon PRIVATE ${PROJECT_SOURCE_DIR}/tests/sensors)
target_link_libraries(bench_hwmon PRIVATE varno_sensors varno_history benchmark::benchmark)
