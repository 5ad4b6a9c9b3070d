# SPDX-License-Identifier: GPL-3.0-or-later
# Sensor benchmarks: one full reading pass on the simulated board, one request through each driver.
add_executable(bench_sensors ${CMAKE_CURRENT_LIST_DIR}/bench_sensors.cpp)
target_link_libraries(bench_sensors PRIVATE varno_sensors benchmark::benchmark)
# The reading pass through the port helper, when the tests' stand-in helper is built.
if(TARGET varno-portio-standin)
  target_compile_definitions(bench_sensors PRIVATE VARNO_PORTIO_STANDIN="$<TARGET_FILE:varno-portio-standin>")
  add_dependencies(bench_sensors varno-portio-standin)
endif()
