# Sensor benchmarks: one full reading pass on the simulated board, one request through each driver.
add_executable(bench_sensors ${CMAKE_CURRENT_LIST_DIR}/bench_sensors.cpp)
target_link_libraries(bench_sensors PRIVATE varno_sensors benchmark::benchmark)
