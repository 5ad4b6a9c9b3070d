# SPDX-License-Identifier: GPL-3.0-or-later
# The start-up yardstick: a bare Qt window, measured beside the program by
# bench/measure_program.sh <program> startup --peer <program of before> --bare build/.../bare_window
add_executable(bare_window ${CMAKE_CURRENT_LIST_DIR}/bare_window.cpp)
target_link_libraries(bare_window PRIVATE Qt6::Widgets)
