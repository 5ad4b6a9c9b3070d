# SPDX-License-Identifier: GPL-3.0-or-later
# Monitoring benchmarks: one cycle's CPU on the simulated board with the real windows offscreen.
# The whole-program figures (idle CPU, memory, back-to-back cycles, first window) come from
# bench/measure_program.sh, which runs the real program under Xvfb.
add_executable(bench_cycle ${CMAKE_CURRENT_LIST_DIR}/bench_cycle.cpp)
target_link_libraries(bench_cycle PRIVATE varno_ui varno_monitor varno_sensors benchmark::benchmark Qt6::Widgets)
