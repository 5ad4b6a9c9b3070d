// SPDX-License-Identifier: GPL-3.0-or-later
// What the port helper gives up once the device is open.
#pragma once

namespace portio {

// Drops every capability: the bounding set as far as the process may (that needs CAP_SETPCAP,
// which a helper with file capabilities does not hold), the ambient set, then the effective,
// permitted and inheritable sets; and sets no_new_privs, so no later exec could raise anything.
// Returns 0, or the errno value of the step that failed.
int DropPrivileges();

// Installs a seccomp filter that allows only what answering requests takes: read, send (sendto),
// pread64, pwrite64, exit, exit_group and rt_sigreturn. Any other system call, or a call through
// another architecture's entry, kills the process. Needs no_new_privs (or CAP_SYS_ADMIN).
// Returns 0 or the errno value of the failed prctl.
int InstallSyscallFilter();

}  // namespace portio
